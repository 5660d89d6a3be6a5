// Reads the processor clock from the kernel's reports instead of timing the
// time-stamp counter for half a second at start-up.
#include "host/processor_clock.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace marl::host {

namespace {

std::string ReadFile(const char* path) {
  std::ifstream in(path);
  std::ostringstream ss;
  // A file that cannot be opened gives an empty text, which makes the caller fall back to the next
  // source.
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

double ProcessorClockMhz(const std::string& cpufreq_max_khz_text, const std::string& cpuinfo_text) {
  if (!cpufreq_max_khz_text.empty()) {
    char* end = nullptr;
    double khz = std::strtod(cpufreq_max_khz_text.c_str(), &end);
    // cpufreq reports kHz, so "3400000" gives 3400 MHz. A text that parses to nothing, or to a
    // value that is not positive, falls through to /proc/cpuinfo.
    if (end != cpufreq_max_khz_text.c_str() && khz > 0) return khz / 1000.0;
  }
  std::istringstream lines(cpuinfo_text);
  std::string line;
  while (std::getline(lines, line)) {
    // rfind at position 0 tests for the prefix. A line like "cpu MHz : 2400.000" gives 2400.
    if (line.rfind("cpu MHz", 0) != 0) continue;
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    double mhz = std::strtod(line.c_str() + colon + 1, nullptr);
    // The first positive "cpu MHz" line wins, which is the first processor listed.
    if (mhz > 0) return mhz;
  }
  return 0.0;
}

double ProcessorClockMhz() {
  return ProcessorClockMhz(ReadFile("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq"),
                           ReadFile("/proc/cpuinfo"));
}

// For example, 2400 gives 1, 1200 gives 0, and an unknown 0 gives 1.
int DefaultSmoothMode(double mhz) { return (mhz == 0.0 || mhz > 1490.0) ? 1 : 0; }

}  // namespace marl::host
