// The processor's clock rate as the operating system reports it, which
// decides whether smooth mode (drawing every frame) is on by default.
#pragma once

#include <string>

namespace marl::host {

// MHz from cpufreq's maximum, else from /proc/cpuinfo; 0 when unknown.
// The texts are parameters so that tests can feed their own.
double ProcessorClockMhz(const std::string& cpufreq_max_khz_text, const std::string& cpuinfo_text);
double ProcessorClockMhz();

// Smooth mode is on by default above 1490 MHz, and when the rate is unknown
// (every processor this runs on today is far faster).
int DefaultSmoothMode(double mhz);

}  // namespace marl::host
