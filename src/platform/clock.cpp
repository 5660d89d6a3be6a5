// Process-wide clock: steady real time, or virtual time for tests.
#include "platform/clock.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace marl::platform {

namespace {

int64_t SteadyNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

Clock* DefaultClock() {
  const char* v = std::getenv("MARL_VIRTUAL_CLOCK");
  if (v && std::strcmp(v, "1") == 0) {
    static VirtualClock virtual_clock(1000);
    return &virtual_clock;
  }
  static SteadyClock steady;
  return &steady;
}

std::atomic<Clock*> g_clock{nullptr};

}  // namespace

SteadyClock::SteadyClock() : start_ns_(SteadyNanos()) {}

uint32_t SteadyClock::NowMs() {
  // Start at one second so that "0 = never" fields of callers stay distinct
  // from a real reading taken right after start.
  return static_cast<uint32_t>((SteadyNanos() - start_ns_) / 1000000 + 1000);
}

void SteadyClock::SleepMs(uint32_t ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

Clock& GetClock() {
  Clock* c = g_clock.load();
  if (!c) {
    c = DefaultClock();
    g_clock.store(c);
  }
  return *c;
}

void SetClock(Clock* clock) { g_clock.store(clock ? clock : DefaultClock()); }

}  // namespace marl::platform
