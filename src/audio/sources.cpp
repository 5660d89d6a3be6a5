// Reading decoded sounds as stereo float.
#include "audio/sources.h"

#include <algorithm>

namespace marl::audio {

// Before decoding ends, the cap is the buffer's capacity, not the decoded frames, so a resume can
// land past them; Read then plays silence until they arrive.
void PcmSource::Seek(size_t frame) {
  const sound::PcmBuffer::Progress p = sound_->progress();
  position_ = std::min(frame, p.complete ? p.frames : sound_->capacity());
}

int PcmSource::Read(float* stereo, int frames) {
  const int16_t* s = sound_->samples();
  constexpr float kScale = 1.0f / 32768.0f;
  int done = 0;
  while (done < frames) {
    const size_t want = position_ + static_cast<size_t>(frames - done);
    // Waiting asks for every frame this block still needs.
    const sound::PcmBuffer::Progress p = wait_ ? sound_->WaitFor(want) : sound_->progress();
    if (position_ >= p.frames) {
      if (!p.complete) {
        // The decoder is behind: silence for now, the cursor stays.
        std::fill(stereo + 2 * done, stereo + 2 * frames, 0.0f);
        // Returning the full count keeps the voice from marking itself ended while decoding lags.
        return frames;
      }
      // An empty looping sound stops here instead of rewinding forever.
      if (!loop_ || p.frames == 0) break;
      position_ = 0;
      continue;
    }
    const size_t n = std::min<size_t>(frames - done, p.frames - position_);
    float* out = stereo + 2 * done;
    if (sound_->channels() == 2) {
      const int16_t* in = s + 2 * position_;
      for (size_t i = 0; i < 2 * n; ++i) out[i] = in[i] * kScale;
    } else {
      const int16_t* in = s + position_;
      // Mono is copied to both stereo sides.
      for (size_t i = 0; i < n; ++i) out[2 * i] = out[2 * i + 1] = in[i] * kScale;
    }
    position_ += n;
    done += static_cast<int>(n);
  }
  return done;
}

}  // namespace marl::audio
