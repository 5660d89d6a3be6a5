// How the Audio module keeps the hang-up watchdog quiet while it loads
// music: decoding a long file takes longer than the watchdog's limit. The
// host installs the two functions (they disarm and re-arm the watchdog
// under the runner's lock); without them nothing happens.
#pragma once

namespace marl::audio {

struct LoadGuardHooks {
  void (*suspend)() = nullptr;
  void (*resume)() = nullptr;
};

void SetLoadGuardHooks(const LoadGuardHooks& hooks);
const LoadGuardHooks& GetLoadGuardHooks();

}  // namespace marl::audio
