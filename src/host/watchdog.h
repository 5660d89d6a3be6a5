// The hang-up watchdog and the runner's lock.
//
// A plain thread counts ticks of 200 ms while script code is "armed"; after
// 50 ticks without Graphics.update (about ten seconds) it sets the fired
// flag, has Hangup raised in the game's thread (script/hangup.h: no
// interpreter thread of its own that scripts could see or kill) and ends.
// Graphics.update, message boxes and file-loading audio calls disarm it
// under the runner's lock. All of the watchdog's state lives here.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace marl::host {

class RunnerState {
 public:
  // The process-wide runner state.
  static RunnerState& Get();

  // runner active: 1 while RunScripts runs (the lock "exists").
  bool active();
  void SetActive(bool active);

  // Under the lock: armed = 0 and elapsed = 0.
  void Disarm();
  // Under the lock: armed = 1.
  void Arm();
  // For message boxes: remembers armed and clears armed and elapsed; returns
  // what armed was. Restore puts it back (elapsed is not touched).
  bool Pause();
  void Restore(bool armed);
  bool armed();
  int elapsed();

  // Starts the watchdog thread; StopWatchdog clears "enabled", wakes the
  // thread from its tick and waits until it has ended.
  void StartWatchdog();
  void StopWatchdog();

  // Set by the watchdog thread when it ends.
  bool fired() const { return fired_.load() != 0; }

  // Tick length in milliseconds (200; MARL_WATCHDOG_TICK_MS shortens it for tests).
  static int TickMs();

 private:
  void ThreadMain();

  std::mutex lock_;
  std::condition_variable stop_;  // notified when enabled goes to 0
  bool active_ = false;
  int armed_ = 0;
  int elapsed_ = 0;
  int enabled_ = 1;
  bool thread_started_ = false;
  std::thread thread_;
  std::atomic<int> fired_{0};  // set by the watchdog thread when it ends
};

}  // namespace marl::host
