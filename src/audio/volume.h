// Channel volume arithmetic: the effective level of a channel in hundredths
// of a decibel, from its volume (0..100) and its fade levels, and the
// linear gain the mixer applies for it.
#pragma once

#include <cmath>
#include <cstdint>

namespace marl::audio {

// Silence, in hundredths of a decibel.
inline constexpr int kSilentCentibels = -10000;

// 100 % is 0 dB; each percent less is 0.35 dB quieter (1 % is -34.65 dB);
// a zero anywhere is silence.
inline int EffectiveCentibels(int volume, int level_in, int level_out) {
  if (int64_t{volume} * level_in * level_out == 0) return kSilentCentibels;
  const int v = ((volume * level_in) / 100 * level_out) / 100;
  return (v - 100) * 35;
}

// The amplitude factor of a level in hundredths of a decibel.
inline float CentibelsToGain(int centibels) {
  if (centibels <= kSilentCentibels) return 0.0f;
  return static_cast<float>(std::pow(10.0, centibels / 2000.0));
}

// Elapsed × 100 / duration, rounded to nearest (the fade levels).
inline int FadePercent(uint32_t elapsed_ms, uint32_t duration_ms) {
  if (duration_ms == 0) return 100;
  return static_cast<int>((uint64_t{elapsed_ms} * 100 + duration_ms / 2) / duration_ms);
}

}  // namespace marl::audio
