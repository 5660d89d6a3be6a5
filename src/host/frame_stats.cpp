// Frame statistics: see frame_stats.h.
#include "host/frame_stats.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>

namespace marl::host {
namespace {

// Sums user and system processor time of the whole process from getrusage, in seconds, or gives 0
// when the call fails.
double ProcessCpuSeconds() {
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The processor time of the calling thread.
double ThreadCpuMs() {
  timespec t{};
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) != 0) return 0;
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

}  // namespace

FrameStats::~FrameStats() {
  if (out_) std::fclose(out_);
}

bool FrameStats::Open(const std::string& path, long period) {
  // Closing any earlier file first lets Open be called again without leaking the old handle.
  if (out_) std::fclose(out_);
  out_ = std::fopen(path.c_str(), "w");
  if (!out_) return false;
  // Clamping to at least 1 keeps in_period_ nonzero whenever WriteLine divides by it.
  period_ = period < 1 ? 1 : period;
  frames_ = 0;
  in_period_ = 0;
  work_max_ms_ = 0;
  work_sum_ms_ = 0;
  work_cpu_max_ms_ = 0;
  working_ = false;
  period_start_ = Clock::now();
  // The baseline for the first period's cpu_pct.
  period_cpu_start_s_ = ProcessCpuSeconds();
  return true;
}

void FrameStats::WorkBegan() {
  if (!out_) return;
  work_start_ = Clock::now();
  work_start_cpu_ms_ = ThreadCpuMs();
  working_ = true;
}

void FrameStats::WorkEnded() {
  if (!out_) return;
  // The first update has no beginning of its own: its work is the game's
  // start, which is not a frame.
  if (working_) {
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - work_start_).count();
    if (ms > work_max_ms_) work_max_ms_ = ms;
    work_sum_ms_ += ms;
    work_cpu_max_ms_ = std::max(work_cpu_max_ms_, ThreadCpuMs() - work_start_cpu_ms_);
  }
  // The frame counts toward frames_ and the period even when no WorkBegan preceded it.
  working_ = false;
  ++frames_;
  // With period 400, the 400th frame writes the line, and WriteLine resets in_period_ to 0.
  if (++in_period_ >= period_) WriteLine();
}

void FrameStats::WriteLine() {
  const Clock::time_point now = Clock::now();
  const double wall_s = std::chrono::duration<double>(now - period_start_).count();
  const double cpu_s = ProcessCpuSeconds();
  // For example, 0.15 s of processor time over 2 s of real time gives 7.5.
  const double cpu_pct = wall_s > 0 ? 100.0 * (cpu_s - period_cpu_start_s_) / wall_s : 0;
  std::fprintf(out_, "frames %ld rss_kb %ld cpu_pct %.1f work_max_ms %.2f work_mean_ms %.3f work_cpu_max_ms %.2f\n",
               frames_, ResidentKilobytes(), cpu_pct, work_max_ms_, work_sum_ms_ / in_period_, work_cpu_max_ms_);
  std::fflush(out_);
  in_period_ = 0;
  work_max_ms_ = 0;
  work_sum_ms_ = 0;
  work_cpu_max_ms_ = 0;
  // The next period starts where this one ended, so no time falls between periods.
  period_start_ = now;
  period_cpu_start_s_ = cpu_s;
}

long FrameStats::ResidentKilobytes() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  long size = 0;
  long resident = 0;
  const int read = std::fscanf(f, "%ld %ld", &size, &resident);
  std::fclose(f);
  if (read != 2) return 0;
  // The second field of statm counts resident pages; with 4096-byte pages each is 4 KB, so 15308
  // pages give 61232.
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace marl::host
