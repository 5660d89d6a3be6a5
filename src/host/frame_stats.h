// Frame statistics for soak runs and speed checks (the player's --stats,
// MARL_STATS): how long each frame's work took on the real clock — the
// scripts since the last update and the drawing, not the wait — and what
// the process used, written as one text line per period of frames:
//
//   frames 400 rss_kb 61234 cpu_pct 7.5 work_max_ms 3.20 work_mean_ms 1.10 work_cpu_max_ms 3.02
//
// frames is the count of updates so far; rss_kb the resident memory at the
// end of the period; cpu_pct the processor time of the period against its
// real time (100 = one core busy); work_max_ms and work_mean_ms the longest
// and mean frame work of the period on the real clock, even when the game
// runs on the virtual clock, since that is what the machine spent;
// work_cpu_max_ms the most processor time the game's thread spent on one
// frame's work (on a busy machine a frame may take longer than its work
// because other programs had the processor).
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

namespace marl::host {

class FrameStats {
 public:
  FrameStats() = default;
  ~FrameStats();
  FrameStats(const FrameStats&) = delete;
  FrameStats& operator=(const FrameStats&) = delete;

  // Starts writing to path (replacing the file); false when it cannot be
  // created. period: frames per line (at least 1).
  bool Open(const std::string& path, long period);
  bool IsOpen() const { return out_ != nullptr; }

  // The frame's work begins (after the previous update's wait) ...
  void WorkBegan();
  // ... and ends with its drawing; writes a line every period frames.
  void WorkEnded();

  // The process's resident memory in kilobytes, 0 when unknown.
  static long ResidentKilobytes();

 private:
  using Clock = std::chrono::steady_clock;
  void WriteLine();

  std::FILE* out_ = nullptr;
  long period_ = 400;
  long frames_ = 0;
  long in_period_ = 0;
  double work_max_ms_ = 0;
  double work_sum_ms_ = 0;
  bool working_ = false;
  double work_cpu_max_ms_ = 0;
  Clock::time_point work_start_;
  double work_start_cpu_ms_ = 0;
  Clock::time_point period_start_;
  double period_cpu_start_s_ = 0;
};

}  // namespace marl::host
