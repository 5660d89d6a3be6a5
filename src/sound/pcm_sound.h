// A decoded sound: interleaved signed 16-bit samples in memory.
//
// Every decoder of this folder produces one of these. Sounds are decoded
// whole when a channel loads them and are then only read, so the mixer can
// share one between the script thread and the sound thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace marl::sound {

struct PcmSound {
  int channels = 0;  // 1 or 2
  int rate = 0;      // frames per second
  std::vector<int16_t> samples;

  size_t frames() const { return channels > 0 ? samples.size() / channels : 0; }
};

// The largest decoded sound we keep, in bytes of 16-bit samples (about
// 100 minutes of 44.1 kHz stereo). A file that would decode to more is
// refused instead of exhausting memory.
inline constexpr size_t kMaxPcmBytes = size_t{1} << 30;

// Silence appended to a WAVE data chunk that is shorter than its header
// announces is limited to this many bytes, so that a forged size of 4 GB
// in a tiny file costs no more than this (about 6 s of 44.1 kHz mono).
inline constexpr size_t kMaxPaddingBytes = size_t{1} << 20;

// The range of sample rates a sound may have (what the old output devices
// accepted for one buffer).
inline constexpr int kMinRate = 100;
inline constexpr int kMaxRate = 200000;

}  // namespace marl::sound
