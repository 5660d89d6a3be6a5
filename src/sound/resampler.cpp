// libsamplerate in callback mode.
#include "sound/resampler.h"

#include <samplerate.h>

namespace marl::sound {

Resampler::Resampler(Pull pull, void* user) {
  int error = 0;
  // SRC_SINC_FASTEST: a windowed sinc with 97 dB of signal-to-noise and 80 %
  // of the band kept; the better modes cost several times more per voice.
  state_ = src_callback_new(pull, SRC_SINC_FASTEST, 2, &error, user);
}

Resampler::~Resampler() {
  if (state_) src_delete(state_);
}

long Resampler::Read(double ratio, float* out, long frames) {
  if (!state_) return 0;
  return src_callback_read(state_, ratio, frames, out);
}

void Resampler::Reset() {
  if (state_) src_reset(state_);
}

}  // namespace marl::sound
