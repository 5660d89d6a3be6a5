// The two kinds of sound a voice plays: a decoded sound held in memory
// (PcmSource) and MIDI music rendered by the synthesizer (MidiSource).
#pragma once

#include <cstddef>
#include <memory>

#include "audio/mixer.h"
#include "sound/midi_sequencer.h"
#include "sound/pcm_sound.h"

namespace marl::audio {

// A decoded sound, optionally looping. Its position (in frames) is the
// play cursor that pause saves and resume restores.
class PcmSource final : public Source {
 public:
  PcmSource(std::shared_ptr<const sound::PcmSound> sound, bool loop)
      : sound_(std::move(sound)), loop_(loop) {}

  int Read(float* stereo, int frames) override;
  double rate() const override { return sound_->rate; }

  size_t position() const { return position_; }
  void Seek(size_t frame) { position_ = std::min(frame, sound_->frames()); }

 private:
  std::shared_ptr<const sound::PcmSound> sound_;
  bool loop_;
  size_t position_ = 0;
};

// MIDI through the sequencer into a synthesizer, always at the mix rate.
// The song never "runs out" here: after its end the synthesizer's notes
// ring out; whether the song still plays is the sequencer's finished().
class MidiSource final : public Source {
 public:
  MidiSource(sound::MidiSequencer sequencer, sound::MidiSink* sink)
      : sequencer_(std::move(sequencer)), sink_(sink) {}

  int Read(float* stereo, int frames) override {
    sequencer_.Render(stereo, frames, sink_);
    return frames;
  }
  double rate() const override { return kMixRate; }
  sound::MidiSequencer& sequencer() { return sequencer_; }

 private:
  sound::MidiSequencer sequencer_;
  sound::MidiSink* sink_;
};

}  // namespace marl::audio
