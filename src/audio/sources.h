// The two kinds of sound a voice plays: a decoded sound held in memory,
// possibly still being decoded (PcmSource), and MIDI music rendered by the
// synthesizer (MidiSource).
#pragma once

#include <cstddef>
#include <memory>

#include "audio/mixer.h"
#include "sound/midi_sequencer.h"
#include "sound/pcm_buffer.h"

namespace marl::audio {

// A decoded sound, optionally looping. Its position (in frames) is the
// play cursor that pause saves and resume restores.
//
// While the sound is still decoding, only the frames decoded so far are
// played. Should the cursor catch up with the decoder (or a resume or a
// loop send it past), the source plays silence and stays where it is until
// the frames are there: the sound thread never waits. A source read by the
// script thread, which renders in step with the clock when there is no
// device, waits instead (wait_for_decoding), so that what it renders never
// depends on how fast the decoder ran: a capture stays deterministic.
class PcmSource final : public Source {
 public:
  PcmSource(std::shared_ptr<const sound::PcmBuffer> sound, bool loop, bool wait_for_decoding = false)
      : sound_(std::move(sound)), loop_(loop), wait_(wait_for_decoding) {}

  int Read(float* stereo, int frames) override;
  double rate() const override { return sound_->rate(); }

  size_t position() const { return position_; }
  // A position past the end (known once decoding has ended) is the end.
  void Seek(size_t frame);

 private:
  std::shared_ptr<const sound::PcmBuffer> sound_;
  bool loop_;
  bool wait_;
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
