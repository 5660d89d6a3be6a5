// Watchdog thread and runner lock.
#include "host/watchdog.h"

#include <chrono>
#include <cstdlib>

#include "script/hangup.h"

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
  // A second game in the same process gets a watchdog of its own: the flag
  // of the previous one (fired when it was stopped) is cleared.
  fired_ = 0;
  thread_started_ = true;
  thread_ = std::thread([this] { ThreadMain(); });
}

void RunnerState::ThreadMain() {
  const auto tick = std::chrono::milliseconds(TickMs());
  std::unique_lock<std::mutex> g(lock_);
  elapsed_ = 0;
  bool timed_out = false;
  for (;;) {
    ++elapsed_;
    timed_out = elapsed_ >= 50;
    if (timed_out || enabled_ == 0) break;
    // The tick, cut short when the runner stops the watchdog.
    if (stop_.wait_for(g, tick, [this] { return enabled_ == 0; })) break;
    if (armed_ == 0) elapsed_ = 0;
  }
  fired_ = 1;
  g.unlock();
  if (timed_out) script::DeliverHangup();
}

void RunnerState::StopWatchdog() {
  {
    std::lock_guard<std::mutex> g(lock_);
    enabled_ = 0;
    active_ = false;
  }
  stop_.notify_all();
  if (thread_started_) {
    thread_.join();
    thread_started_ = false;
  }
}

}  // namespace marl::host
