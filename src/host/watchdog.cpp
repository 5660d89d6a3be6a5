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
  fired_ = 0;
  hangup_raised_ = 0;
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
  fired_ = 1;
}

void RunnerState::StopWatchdog() {
  {
    std::lock_guard<std::mutex> g(lock_);
    enabled_ = 0;
    active_ = false;
  }
  if (thread_started_) {
    const auto tick = std::chrono::milliseconds(TickMs());
    while (!fired_.load()) std::this_thread::sleep_for(tick);
    thread_.join();
    thread_started_ = false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100) * TickMs() / 200);
  }
}

// The watcher thread: waits with the interpreter lock released and delivers
// Hangup to the main thread by Thread#raise, which interrupts tight loops
// (the interpreter checks for interrupts on every backward branch) as well
// as sleeps and blocking calls.
VALUE RunnerState::WatcherBody(void* p) {
  auto* self = static_cast<RunnerState*>(p);
  VALUE main_thread = rb_thread_main();
  while (self->watcher_running_.load()) {
    rb_thread_wait_for(rb_time_interval(DBL2NUM(0.02)));
    if (self->fired_.load() && !self->hangup_raised_.load()) {
      self->hangup_raised_ = 1;
      VALUE exc = rb_exc_new_cstr(script::HangupClass(), "");
      rb_funcall(main_thread, rb_intern("raise"), 1, exc);
      break;
    }
  }
  return Qnil;
}

void RunnerState::StartHangupWatcher() {
  if (watcher_running_.exchange(true)) return;
  watcher_thread_ = rb_thread_create(WatcherBody, this);
  rb_gc_register_address(&watcher_thread_);
}

void RunnerState::StopHangupWatcher() {
  if (!watcher_running_.exchange(false)) return;
  // The thread notices the flag within one wait and ends on its own; joining
  // it here keeps it from outliving the game.
  if (!NIL_P(watcher_thread_)) {
    int state = 0;
    script::Protect([](VALUE t) { return rb_funcall(t, rb_intern("join"), 0); }, watcher_thread_, &state);
    if (state) rb_set_errinfo(Qnil);
  }
  rb_gc_unregister_address(&watcher_thread_);
  watcher_thread_ = Qnil;
}

}  // namespace marl::host
