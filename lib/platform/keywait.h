// Which console key events end the closing key wait. Kept apart from the
// console calls so that the rule can be checked with recorded events on
// every platform, without a console.
#pragma once

#include <cstdint>

// One key event as a console input record gives it: pressed or released,
// the virtual-key code, the character it yields (0 for none), whether Alt
// was held and whether it is one of the extended (enhanced) keys.
struct KeyRecord {
  bool down;
  std::uint16_t vk;
  char32_t ch;
  bool alt;
  bool enhanced;
};

// Virtual-key codes that the rule names.
namespace vk {
constexpr std::uint16_t kShift = 0x10, kControl = 0x11, kMenu = 0x12, kCapital = 0x14;
constexpr std::uint16_t kLWin = 0x5B, kRWin = 0x5C;
constexpr std::uint16_t kNumpad0 = 0x60, kNumpad9 = 0x69;
constexpr std::uint16_t kNumLock = 0x90, kScroll = 0x91;
constexpr std::uint16_t kLShift = 0xA0, kRMenu = 0xA5;
constexpr std::uint16_t kClear = 0x0C, kPrior = 0x21, kDown = 0x28, kInsert = 0x2D;
}  // namespace vk

// True when this event ends the wait: a key pressed that yields a character
// or is a function, cursor or editing key. Releasing a key does not, nor does
// a modifier or lock key alone (Shift, Ctrl, Alt, the Windows keys, Caps
// Lock, Num Lock, Scroll Lock), nor a digit typed on the number pad while
// Alt is held: that composes a character, which comes with Alt's release,
// and that release ends the wait. Ctrl+C is a key like any other.
bool key_ends_wait(const KeyRecord& k);
