// The mixer: one voice slot per audio channel (BGM, ME, BGS and 32 sound
// effects), each voice a source of stereo sound played at a speed and a
// gain, summed into 44.1 kHz stereo 16-bit.
//
// Threads: Render runs on the output device's thread (or, without a device,
// on the script thread). It never blocks, allocates or frees: voices are
// created and destroyed on the script thread, which only links them into or
// out of a slot, or changes their settings, while holding the output's lock
// for a moment (AudioOutput::Lock).
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "sound/resampler.h"

namespace marl::audio {

inline constexpr int kMixRate = 44100;
inline constexpr int kVoiceSlots = 35;
// Frames mixed per step; sources and resamplers work in blocks of this.
inline constexpr int kMixBlock = 512;

// Where a voice's sound comes from.
class Source {
 public:
  virtual ~Source() = default;
  // Writes up to frames of interleaved stereo float at rate(); returns the
  // frames written, fewer only at the end of the sound.
  virtual int Read(float* stereo, int frames) = 0;
  virtual double rate() const = 0;
};

class Voice {
 public:
  explicit Voice(std::unique_ptr<Source> source);
  Voice(const Voice&) = delete;
  Voice& operator=(const Voice&) = delete;

  // Settings; change them only under the output's lock while linked.
  void set_gain(float gain) { gain_ = gain; }
  // Speed 1 plays the source at its own rate; 2 an octave higher.
  void set_speed(double speed) { speed_ = speed; }
  // The next Render starts at the gain instead of gliding to it.
  void JumpToGain() { applied_gain_ = gain_; }
  void Restart() { ended_ = false; resampled_ = false; }

  // The source ran out (a sound that does not loop played to its end).
  bool ended() const { return ended_; }
  float gain() const { return gain_; }
  Source* source() const { return source_.get(); }

  // Adds frames (at most kMixBlock) of this voice into the stereo sum.
  void Mix(float* sum, int frames);

 private:
  static long Pull(void* self, float** buffer);

  std::unique_ptr<Source> source_;
  sound::Resampler resampler_;
  float gain_ = 0;
  float applied_gain_ = 0;
  double speed_ = 1;
  bool ended_ = false;
  bool resampled_ = false;
  float input_[2 * kMixBlock];
  float output_[2 * kMixBlock];
};

class Mixer {
 public:
  // Links a voice into a slot (null unlinks); under the output's lock.
  void Link(int slot, Voice* voice) { voices_[slot] = voice; }
  Voice* linked(int slot) const { return voices_[slot]; }

  // Fills frames of interleaved stereo 16-bit with the sum of the voices.
  void Render(int16_t* out, int frames);

 private:
  std::array<Voice*, kVoiceSlots> voices_{};
  float sum_[2 * kMixBlock];
};

}  // namespace marl::audio
