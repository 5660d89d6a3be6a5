// Watchdog thread and runner lock.
#include "host/watchdog.h"

#include <chrono>
#include <cstdlib>

#include "script/interpreter.h"

namespace marl::host {

RunnerState& RunnerState::Get() {
  static RunnerState state;
  return state;
}

int RunnerState::TickMs() {
  if (const char* v = std::getenv("MARL_WATCHDOG_TICK_MS")) {
    int ms = std::atoi(v);
    if (ms > 0) return ms;
  }
  return 200;
}

bool RunnerState::active() {
  std::lock_guard<std::mutex> g(lock_);
  return active_;
}

void RunnerState::SetActive(bool active) {
  std::lock_guard<std::mutex> g(lock_);
  active_ = active;
}

void RunnerState::Disarm() {
  std::lock_guard<std::mutex> g(lock_);
  armed_ = 0;
  elapsed_ = 0;
}

void RunnerState::Arm() {
  std::lock_guard<std::mutex> g(lock_);
  armed_ = 1;
}

bool RunnerState::Pause() {
  std::lock_guard<std::mutex> g(lock_);
  bool was = armed_ != 0;
  armed_ = 0;
  elapsed_ = 0;
  return was;
}

void RunnerState::Restore(bool armed) {
  std::lock_guard<std::mutex> g(lock_);
  armed_ = armed ? 1 : 0;
}

bool RunnerState::armed() {
  std::lock_guard<std::mutex> g(lock_);
  return armed_ != 0;
}

int RunnerState::elapsed() {
  std::lock_guard<std::mutex> g(lock_);
  return elapsed_;
}

void RunnerState::StartWatchdog() {
  {
    std::lock_guard<std::mutex> g(lock_);
    enabled_ = 1;
  }
  // A second game in the same process gets a watchdog of its own: the flags
  // of the previous one (fired when it was stopped) are cleared.
  script::Hangup().fired = 0;
  script::Hangup().hangup_raised = 0;
  thread_started_ = true;
  thread_ = std::thread([this] { ThreadMain(); });
}

void RunnerState::ThreadMain() {
  const auto tick = std::chrono::milliseconds(TickMs());
  {
    std::lock_guard<std::mutex> g(lock_);
    elapsed_ = 0;
  }
  for (;;) {
    bool stop;
    {
      std::lock_guard<std::mutex> g(lock_);
      ++elapsed_;
      stop = elapsed_ >= 50 || enabled_ == 0;
    }
    if (stop) break;
    std::this_thread::sleep_for(tick);
    {
      std::lock_guard<std::mutex> g(lock_);
      if (armed_ == 0) elapsed_ = 0;
    }
  }
  std::lock_guard<std::mutex> g(lock_);
  script::Hangup().fired = 1;
}

void RunnerState::StopWatchdog() {
  {
    std::lock_guard<std::mutex> g(lock_);
    enabled_ = 0;
    active_ = false;
  }
  if (thread_started_) {
    const auto tick = std::chrono::milliseconds(TickMs());
    while (!script::Hangup().fired.load()) std::this_thread::sleep_for(tick);
    thread_.join();
    thread_started_ = false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100) * TickMs() / 200);
  }
}

}  // namespace marl::host
