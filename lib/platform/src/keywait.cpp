#include "keywait.h"

namespace {

bool modifier_or_lock(std::uint16_t code) {
  return code == vk::kShift || code == vk::kControl || code == vk::kMenu ||
         code == vk::kCapital || code == vk::kNumLock || code == vk::kScroll ||
         code == vk::kLWin || code == vk::kRWin || (code >= vk::kLShift && code <= vk::kRMenu);
}

// The number pad's digit keys: with Num Lock on they report the digits, with
// it off the cursor and editing keys they double as (and Clear for 5); the
// separate cursor block reports the same codes as extended keys.
bool number_pad_digit(const KeyRecord& k) {
  if (k.vk >= vk::kNumpad0 && k.vk <= vk::kNumpad9) return true;
  if (k.enhanced) return false;
  return k.vk == vk::kClear || k.vk == vk::kInsert || (k.vk >= vk::kPrior && k.vk <= vk::kDown);
}

}  // namespace

bool key_ends_wait(const KeyRecord& k) {
  if (!k.down) return k.vk == vk::kMenu && k.ch != 0;  // the end of an Alt composition
  if (modifier_or_lock(k.vk)) return false;
  if (k.alt && number_pad_digit(k)) return false;
  return true;
}
