// The sound buffer shared between a decoder and the mixer.
#include "sound/pcm_buffer.h"

namespace marl::sound {

PcmBuffer::PcmBuffer(int channels, int rate, size_t capacity)
    : channels_(channels),
      rate_(rate),
      capacity_(capacity),
      // Left uninitialised on purpose: touching a 30 MB block here would cost
      // the caller the time streaming saves; the decoder writes every frame.
      block_(std::make_unique_for_overwrite<int16_t[]>(capacity * channels)),
      data_(block_.get()) {}

PcmBuffer::PcmBuffer(PcmSound&& sound)
    : channels_(sound.channels),
      rate_(sound.rate),
      capacity_(sound.frames()),
      whole_(std::move(sound.samples)),
      data_(whole_.data()),
      progress_(capacity_ | kCompleteBit) {}

void PcmBuffer::Store(uint64_t word) {
  progress_.store(word, std::memory_order_release);
  {
    // Taking the mutex orders the store before a waiter's check of its
    // condition, so the notification cannot slip between them.
    std::lock_guard<std::mutex> lock(wait_mutex_);
  }
  waiting_.notify_all();
}

PcmBuffer::Progress PcmBuffer::WaitFor(size_t frames) const {
  Progress p = progress();
  if (p.complete || p.frames >= frames) return p;
  std::unique_lock<std::mutex> lock(wait_mutex_);
  waiting_.wait(lock, [&] {
    p = progress();
    return p.complete || p.frames >= frames;
  });
  return p;
}

}  // namespace marl::sound
