// Fuzz target: our RIFF WAVE reader on arbitrary bytes. Beyond not
// crashing, a sound it accepts must respect the format's and our limits.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "sound/riff_wave.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace marl::sound;
  PcmSound sound;
  RiffWaveInfo info;
  if (ReadRiffWave(std::span<const uint8_t>(data, size), &sound, &info) == RiffWaveResult::kPcm) {
    if (sound.channels < 1 || sound.channels > 2) std::abort();
    if (sound.rate < kMinRate || sound.rate > kMaxRate) std::abort();
    if (sound.samples.size() % sound.channels != 0) std::abort();
    // Never more than the data present plus the bounded padding.
    const size_t bytes_per_sample = info.bits / 8;
    if (sound.samples.size() * bytes_per_sample > info.data_available + kMaxPaddingBytes) std::abort();
  }
  return 0;
}
