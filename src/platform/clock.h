// The millisecond clock of the runtime and the way it waits.
//
// Frame pacing, the cursor timer and the full-screen switch guard all read
// one process-wide clock. It is injectable: tests install a virtual clock
// whose waits advance time at once, so timing behaviour runs on virtual time.
#pragma once

#include <atomic>
#include <cstdint>

namespace marl::platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since an arbitrary start; wraps like a 32-bit tick count.
  virtual uint32_t NowMs() = 0;
  // Sleeps for the given time (a virtual clock just advances).
  virtual void SleepMs(uint32_t ms) = 0;
  virtual bool IsVirtual() const { return false; }
};

// Real time from std::chrono::steady_clock.
class SteadyClock final : public Clock {
 public:
  SteadyClock();
  uint32_t NowMs() override;
  void SleepMs(uint32_t ms) override;

 private:
  int64_t start_ns_;
};

// Virtual time: starts at a given value and moves only when slept on or
// advanced. Safe to read from several threads.
class VirtualClock final : public Clock {
 public:
  explicit VirtualClock(uint32_t start_ms = 0) : now_(start_ms) {}
  uint32_t NowMs() override { return now_.load(); }
  void SleepMs(uint32_t ms) override { now_ += ms; }
  bool IsVirtual() const override { return true; }
  void Advance(uint32_t ms) { now_ += ms; }

 private:
  std::atomic<uint32_t> now_;
};

// The process-wide clock. By default a SteadyClock, or a VirtualClock when the
// environment variable MARL_VIRTUAL_CLOCK is set to 1.
Clock& GetClock();
// Installs another clock (tests); passing null restores the default.
void SetClock(Clock* clock);

}  // namespace marl::platform
