// The closing key wait's rule, checked with recorded console key events:
// which one ends the wait, and which are passed over.
#include "keywait.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Values of the first KeyRecord field in the cases below; the second is a virtual-key code, the
// third the character the event carries.
constexpr bool kDown = true;
constexpr bool kUp = false;

// A few virtual-key codes of the events below.
constexpr std::uint16_t kA = 0x41, kC = 0x43, kReturn = 0x0D, kEscape = 0x1B, kF1 = 0x70;
constexpr std::uint16_t kLeft = 0x25, kRight = 0x27, kDelete = 0x2E;

// The cases give key_ends_wait's rule. A press ends the wait even with no character (F1, cursor
// keys, Alt+F4). Modifiers and locks alone never end it. A release ends it only when it carries a
// character, as Alt's release does after a number-pad code. Pad keys pressed with Alt held do not
// end it.
TEST(KeyWait, WhichEventEndsTheWait) {
  struct Case {
    const char* what;
    std::vector<KeyRecord> events;
    // With -1, no event in the list may end the wait, as in the modifier-only and release-only
    // cases.
    int ends_at;  // index of the event that ends the wait, -1 for none
  };
  const Case kCases[] = {
      {"a letter", {{kDown, kA, U'a', false, false}}, 0},
      {"Enter", {{kDown, kReturn, U'\r', false, false}}, 0},
      {"Escape", {{kDown, kEscape, 0x1b, false, false}}, 0},
      {"Ctrl+C is a key, read with processed input off",
       {{kDown, vk::kControl, 0, false, false}, {kDown, kC, 3, false, false}},
       1},
      {"F1 yields no character", {{kDown, kF1, 0, false, false}}, 0},
      {"a cursor key of the cursor block", {{kDown, kLeft, 0, false, true}}, 0},
      {"Delete of the editing block", {{kDown, kDelete, 0, false, true}}, 0},
      {"the release of the key that ended an earlier wait",
       {{kUp, kReturn, U'\r', false, false}, {kUp, kA, U'a', false, false}},
       -1},
      {"modifiers and locks alone, pressed and released",
       {{kDown, vk::kShift, 0, false, false},
        {kDown, vk::kControl, 0, false, false},
        {kDown, vk::kMenu, 0, true, false},
        {kUp, vk::kMenu, 0, false, false},
        {kDown, vk::kCapital, 0, false, false},
        {kDown, vk::kNumLock, 0, false, true},
        {kDown, vk::kScroll, 0, false, false},
        {kDown, vk::kLWin, 0, false, true},
        {kDown, vk::kLShift, 0, false, false},
        {kDown, vk::kRMenu, 0, true, true}},
       -1},
      {"Shift, then a capital letter",
       {{kDown, vk::kShift, 0, false, false}, {kDown, kA, U'A', false, false}},
       1},
      {"Alt+65 on the number pad: the character comes with Alt's release",
       {{kDown, vk::kMenu, 0, true, false},
        {kDown, vk::kNumpad0 + 6, 0, true, false},
        {kUp, vk::kNumpad0 + 6, 0, true, false},
        {kDown, vk::kNumpad0 + 5, 0, true, false},
        {kUp, vk::kNumpad0 + 5, 0, true, false},
        {kUp, vk::kMenu, U'A', false, false}},
       5},
      {"Alt+65 with Num Lock off: the pad's keys report cursor codes",
       {{kDown, vk::kMenu, 0, true, false},
        {kDown, kRight, 0, true, false},
        {kDown, vk::kClear, 0, true, false},
        {kUp, vk::kMenu, U'A', false, false}},
       3},
      {"Alt with a cursor key of the cursor block is a key",
       {{kDown, vk::kMenu, 0, true, false}, {kDown, kLeft, 0, true, true}},
       1},
      {"Alt+F4 is a key", {{kDown, vk::kMenu, 0, true, false}, {kDown, 0x73, 0, true, false}}, 1},
  };
  // Scans each event list in order and keeps only the first event that ends the wait, the way a
  // real wait returns at once; later events are never tested, so a case passes even if a later
  // event would also end it.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    int ends_at = -1;
    for (std::size_t i = 0; i < c.events.size(); ++i) {
      if (key_ends_wait(c.events[i])) {
        ends_at = static_cast<int>(i);
        break;
      }
    }
    EXPECT_EQ(ends_at, c.ends_at);
  }
}

}  // namespace
