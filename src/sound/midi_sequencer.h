// Our MIDI sequencer: plays a MidiSong into a synthesizer (MidiSink),
// sample-accurately, with the loop points and the fast lead-in that the
// pre-scan (CMidiChecker) determines.
//
// Loop points are kept in "music time" of 768 ticks per quarter note, as
// the games' loop markers were authored against: a controller-111 marker
// snaps down to a sixteenth note when it lies in the first half of one. The
// silence before the first note is passed four times faster than the tempo
// at the first note, so a song that starts late still starts promptly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "sound/midi_checker.h"
#include "sound/midi_file.h"

namespace marl::sound {

// Output rate of the synthesizer and of everything the mixer plays.
inline constexpr int kMixRate = 44100;

// What the sequencer drives. FluidSynthSink is the real one; tests and the
// fuzz target record or ignore the calls.
class MidiSink {
 public:
  virtual ~MidiSink() = default;
  // Sound off, controllers and programs back to their defaults.
  virtual void Reset() = 0;
  // Ends every sounding note (a loop jump).
  virtual void AllNotesOff() = 0;
  virtual void Channel(uint8_t status, uint8_t data1, uint8_t data2) = 0;
  // A System Exclusive message without its leading 0xF0 and trailing 0xF7.
  virtual void SysEx(const uint8_t* data, size_t length) = 0;
  // Writes frames of interleaved stereo at kMixRate.
  virtual void Render(float* stereo, int frames) = 0;
};

// How a song plays on a channel.
struct MidiPlan {
  bool loop = false;           // repeat from loop_start to loop_end forever
  double loop_start = 0;       // file ticks
  double loop_end = 0;         // file ticks; the end of the song
  double lead_in_end = 0;      // file ticks; before it time runs 4 times faster
  uint32_t lead_in_tempo = 0;  // microseconds per quarter during the lead-in
  // The same points in music time (768 per quarter), as reported.
  uint32_t loop_start_music = 0;
  uint32_t loop_end_music = 0;
};

inline constexpr uint32_t kMusicTicksPerQuarter = 768;
// A loop shorter than this (in real time) would replay its events too often
// to be music; such a song plays once instead.
inline constexpr double kMinLoopSeconds = 0.05;

MidiPlan PlanMidi(const CMidiChecker& check, const MidiSong& song, bool looping_channel);

class MidiSequencer {
 public:
  MidiSequencer(std::shared_ptr<const MidiSong> song, const MidiPlan& plan);

  // Resets the sink, sets a pitch-bend range of two semitones on all 16
  // channels, replays the programs, controllers and tempo in effect at the
  // position (in file ticks) and continues from there.
  void Start(double position, MidiSink* sink);
  // Renders frames of stereo, dispatching the events that fall in them.
  void Render(float* stereo, int frames, MidiSink* sink);

  // The position in file ticks.
  double position() const;
  // True once a song that does not loop has reached its end.
  bool finished() const { return finished_; }
  const MidiSong& song() const { return *song_; }
  const MidiPlan& plan() const { return plan_; }

 private:
  double FramesPerTick() const;
  void Dispatch(const MidiEvent& e, MidiSink* sink);
  size_t FirstEventAt(double tick) const;
  void RenderTo(int64_t frame, float* stereo, int64_t first, MidiSink* sink);

  std::shared_ptr<const MidiSong> song_;
  MidiPlan plan_;
  // Time is kept exactly: frames rendered since the start, and the tick and
  // (fractional) frame time of the last boundary passed, from which the
  // current tempo runs. Events are sent at the first whole frame at or after
  // their exact time, so rounding never accumulates.
  int64_t clock_ = 0;
  double segment_tick_ = 0;
  double segment_frame_ = 0;
  double frames_per_tick_ = 1;
  size_t next_ = 0;
  uint32_t tempo_ = 500000;
  bool finished_ = false;
};

}  // namespace marl::sound
