// SIGTERM and SIGINT while a game runs.
//
// They close the game window as its close box would: the game then ends
// through its next Graphics.update, with every clean-up of a normal end. A
// game that does not get there (it is hung, or busy in one long frame) is
// ended by the signal itself after a short grace, so that `timeout`, a
// service manager or a second Ctrl+C can always stop the process.
#pragma once

#include <cstdint>

namespace marl::platform {

class Window;

class StopSignalWatch {
 public:
  // Installs the handlers of both signals for as long as the watch lives.
  // The window must outlive the watch.
  explicit StopSignalWatch(Window* window, uint32_t grace_ms = kDefaultGraceMs);
  // Puts the previous handlers back.
  ~StopSignalWatch();
  StopSignalWatch(const StopSignalWatch&) = delete;
  StopSignalWatch& operator=(const StopSignalWatch&) = delete;

  static constexpr uint32_t kDefaultGraceMs = 2000;
};

}  // namespace marl::platform
