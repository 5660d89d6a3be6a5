// The mixer and its voices.
#include "audio/mixer.h"

#include <algorithm>
#include <cmath>

namespace marl::audio {

Voice::Voice(std::unique_ptr<Source> source) : source_(std::move(source)), resampler_(&Voice::Pull, this) {}

long Voice::Pull(void* self, float** buffer) {
  auto* v = static_cast<Voice*>(self);
  *buffer = v->input_;
  return v->source_->Read(v->input_, kMixBlock);
}

void Voice::Mix(float* sum, int frames) {
  if (ended_) return;
  const double ratio = kMixRate / (source_->rate() * speed_);
  const float* in;
  int got;
  if (ratio == 1.0 && !resampled_) {
    // The common case: a 44.1 kHz sound at its own pitch needs no
    // conversion at all.
    got = source_->Read(output_, frames);
    in = output_;
  } else {
    if (!resampled_) {
      resampler_.Reset();
      resampled_ = true;
    }
    // libsamplerate accepts ratios from 1/256 to 256; pitches and rates
    // outside that cannot be played faithfully anyway.
    got = static_cast<int>(resampler_.Read(std::clamp(ratio, 1.0 / 256, 256.0), output_, frames));
    in = output_;
  }
  if (got < frames) ended_ = true;

  // The gain glides over the block from the last one to the new one, so
  // volume steps and fades do not click.
  const float start = applied_gain_;
  const float step = (gain_ - start) / frames;
  if (start == gain_) {
    if (gain_ == 0) return;
    for (int i = 0; i < 2 * got; ++i) sum[i] += in[i] * gain_;
  } else {
    for (int f = 0; f < got; ++f) {
      const float g = start + step * (f + 1);
      sum[2 * f] += in[2 * f] * g;
      sum[2 * f + 1] += in[2 * f + 1] * g;
    }
  }
  applied_gain_ = gain_;
}

void Mixer::Render(int16_t* out, int frames) {
  while (frames > 0) {
    const int n = std::min(frames, kMixBlock);
    std::fill(sum_, sum_ + 2 * n, 0.0f);
    for (Voice* v : voices_) {
      if (v) v->Mix(sum_, n);
    }
    for (int i = 0; i < 2 * n; ++i) {
      const float s = sum_[i] * 32768.0f;
      out[i] = static_cast<int16_t>(std::lrintf(std::clamp(s, -32768.0f, 32767.0f)));
    }
    out += 2 * n;
    frames -= n;
  }
}

}  // namespace marl::audio
