// Process-wide key state with the left/right modifier keys folded into their
// generic codes, as the asynchronous key state reports them.
#include "platform/key_state.h"

namespace marl::platform {

void KeyState::Set(int vk, bool down) {
  if (vk < 0 || vk >= 256) return;
  if (down && !down_[vk].load()) {
    toggled_[vk] = !toggled_[vk].load();
    pressed_[vk] = true;
  }
  down_[vk] = down;
  int generic = -1;
  if (vk == kVkLShift || vk == kVkRShift) generic = kVkShift;
  if (vk == kVkLControl || vk == kVkRControl) generic = kVkControl;
  if (vk == kVkLMenu || vk == kVkRMenu) generic = kVkMenu;
  if (generic >= 0) {
    // The generic key is down while either side is down.
    int left = generic == kVkShift ? kVkLShift : generic == kVkControl ? kVkLControl : kVkLMenu;
    const bool generic_down = down_[left].load() || down_[left + 1].load();
    if (generic_down && !down_[generic].load()) pressed_[generic] = true;
    down_[generic] = generic_down;
  }
}

void KeyState::ReleaseAll() {
  for (auto& d : down_) d = false;
}

KeyState& Keys() {
  static KeyState keys;
  return keys;
}

}  // namespace marl::platform
