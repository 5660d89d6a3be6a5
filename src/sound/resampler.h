// Streaming sample-rate conversion of stereo float audio with libsamplerate
// (a band-limited windowed-sinc converter): playing a sound at another
// pitch, or at a rate other than the mixer's.
//
// The resampler pulls its input from a callback and is created on the
// script thread; Read allocates nothing, so the sound thread may call it.
#pragma once

#include <cstddef>

typedef struct SRC_STATE_tag SRC_STATE;

namespace marl::sound {

class Resampler {
 public:
  // Fills buffer with up to frames stereo frames; returns how many (0 at
  // the end of the input).
  using Pull = long (*)(void* user, float** buffer);

  Resampler(Pull pull, void* user);
  ~Resampler();
  Resampler(const Resampler&) = delete;
  Resampler& operator=(const Resampler&) = delete;

  bool ok() const { return state_ != nullptr; }
  // Produces up to frames output frames at ratio = output rate / input
  // rate (between 1/256 and 256); fewer only at the end of the input.
  long Read(double ratio, float* out, long frames);
  // Forgets buffered input (after a seek).
  void Reset();

 private:
  SRC_STATE* state_ = nullptr;
};

}  // namespace marl::sound
