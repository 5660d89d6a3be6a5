// PcmBuffer: the samples of a sound that may still be decoding.
//
// The block is allocated once, at the sound's final size, before anyone
// reads it, and never moves. One writer (a decoder, on its own thread)
// fills it from the front and publishes how many frames are ready; readers
// (the mixer, on the sound thread) use only frames already published. The
// count is a single atomic word (release on publish, acquire on read), so a
// reader never blocks, locks or sees a sample being written. A sound decoded
// whole is a PcmBuffer complete from the start.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "sound/pcm_sound.h"

namespace marl::sound {

class PcmBuffer {
 public:
  struct Progress {
    size_t frames;   // frames readable now
    bool complete;   // decoding ended; frames is the sound's length
  };

  // An empty buffer with room for capacity frames, to be filled by a
  // decoder. Its samples are not initialised: only published frames exist.
  PcmBuffer(int channels, int rate, size_t capacity);
  // A sound decoded whole.
  explicit PcmBuffer(PcmSound&& sound);
  PcmBuffer(const PcmBuffer&) = delete;
  PcmBuffer& operator=(const PcmBuffer&) = delete;

  int channels() const { return channels_; }
  int rate() const { return rate_; }
  size_t capacity() const { return capacity_; }
  const int16_t* samples() const { return data_; }

  // What may be read now. Never blocks.
  Progress progress() const { return Unpack(progress_.load(std::memory_order_acquire)); }
  // Waits until at least frames are ready or decoding has ended. Only for
  // a reader that may block (the script thread rendering by the clock).
  Progress WaitFor(size_t frames) const;

  // The writer's side. Frames below the published count must not change.
  int16_t* writable() { return data_; }
  void Publish(size_t frames) { Store(frames); }
  // Decoding ended with frames in all (at most the capacity).
  void Complete(size_t frames) { Store(frames | kCompleteBit); }

 private:
  static constexpr uint64_t kCompleteBit = uint64_t{1} << 63;
  static Progress Unpack(uint64_t word) {
    return {static_cast<size_t>(word & ~kCompleteBit), (word & kCompleteBit) != 0};
  }
  void Store(uint64_t word);

  int channels_;
  int rate_;
  size_t capacity_;
  std::unique_ptr<int16_t[]> block_;  // a decoder's buffer
  std::vector<int16_t> whole_;        // or a sound decoded whole
  int16_t* data_;
  std::atomic<uint64_t> progress_{0};
  // Only for WaitFor: the writer takes the mutex for a moment after each
  // publish to wake a waiting reader; the non-blocking readers never do.
  mutable std::mutex wait_mutex_;
  mutable std::condition_variable waiting_;
};

}  // namespace marl::sound
