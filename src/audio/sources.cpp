// Reading decoded sounds as stereo float.
#include "audio/sources.h"

namespace marl::audio {

int PcmSource::Read(float* stereo, int frames) {
  const size_t total = sound_->frames();
  const int16_t* s = sound_->samples.data();
  constexpr float kScale = 1.0f / 32768.0f;
  int done = 0;
  while (done < frames) {
    if (position_ >= total) {
      if (!loop_ || total == 0) break;
      position_ = 0;
    }
    const size_t n = std::min<size_t>(frames - done, total - position_);
    float* out = stereo + 2 * done;
    if (sound_->channels == 2) {
      const int16_t* in = s + 2 * position_;
      for (size_t i = 0; i < 2 * n; ++i) out[i] = in[i] * kScale;
    } else {
      const int16_t* in = s + position_;
      for (size_t i = 0; i < n; ++i) out[2 * i] = out[2 * i + 1] = in[i] * kScale;
    }
    position_ += n;
    done += static_cast<int>(n);
  }
  return done;
}

}  // namespace marl::audio
