// The MIDI sequencer.
#include "sound/midi_sequencer.h"

#include <algorithm>
#include <cmath>

namespace marl::sound {

MidiPlan PlanMidi(const CMidiChecker& check, const MidiSong& song, bool looping_channel) {
  MidiPlan plan;
  const uint64_t division = song.division;
  // Music time of the marker and of the end; 64-bit products so that late
  // markers in fine divisions do not wrap.
  uint64_t l = uint64_t{check.loop_tick} * kMusicTicksPerQuarter / division;
  const uint64_t e = uint64_t{check.end_tick} * kMusicTicksPerQuarter / division;
  constexpr uint64_t kSixteenth = kMusicTicksPerQuarter / 4;
  if (l % kSixteenth <= kSixteenth / 2) l -= l % kSixteenth;
  if (l == e && l > 1) l -= 1;
  plan.loop_start_music = static_cast<uint32_t>(std::min<uint64_t>(l, UINT32_MAX));
  plan.loop_end_music = static_cast<uint32_t>(std::min<uint64_t>(e, UINT32_MAX));
  plan.loop_start = static_cast<double>(l) * division / kMusicTicksPerQuarter;
  plan.loop_end = static_cast<double>(e) * division / kMusicTicksPerQuarter;
  plan.loop = looping_channel && check.loop_tick < check.end_tick && plan.loop_start < plan.loop_end &&
              song.SecondsBetween(plan.loop_start, plan.loop_end) >= kMinLoopSeconds;

  const uint64_t f = uint64_t{check.first_note_tick} * kMusicTicksPerQuarter / division;
  if (f > kSixteenth) {
    plan.lead_in_end = std::min<double>(check.first_note_tick, plan.loop_end);
    plan.lead_in_tempo = song.TempoAt(plan.lead_in_end);
  }
  return plan;
}

MidiSequencer::MidiSequencer(std::shared_ptr<const MidiSong> song, const MidiPlan& plan)
    : song_(std::move(song)), plan_(plan) {}

size_t MidiSequencer::FirstEventAt(double tick) const {
  const auto& ev = song_->events;
  return std::lower_bound(ev.begin(), ev.end(), tick,
                          [](const MidiEvent& e, double t) { return e.tick < t; }) -
         ev.begin();
}

void MidiSequencer::Start(double position, MidiSink* sink) {
  sink->Reset();
  // Pitch-bend range of +/- 2 semitones (RPN 0), then the null RPN so that
  // later data entry messages change nothing, on every channel.
  for (uint8_t ch = 0; ch < 16; ++ch) {
    const uint8_t cc = 0xB0 | ch;
    sink->Channel(cc, 101, 0);
    sink->Channel(cc, 100, 0);
    sink->Channel(cc, 6, 2);
    sink->Channel(cc, 101, 127);
    sink->Channel(cc, 100, 127);
  }
  finished_ = false;
  segment_tick_ = std::clamp(position, 0.0, plan_.loop_end);
  segment_frame_ = static_cast<double>(clock_);
  tempo_ = song_->TempoAt(0);
  // Chase: everything but notes before the start point, so that a song
  // resumed in its middle has its instruments, volumes and tempo.
  next_ = 0;
  const auto& ev = song_->events;
  while (next_ < ev.size() && ev[next_].tick < segment_tick_) {
    const MidiEvent& e = ev[next_++];
    const uint8_t type = e.status & 0xF0;
    if (e.kind == MidiEvent::kChannel && (type == 0x80 || type == 0x90)) continue;
    Dispatch(e, sink);
  }
  frames_per_tick_ = FramesPerTick();
}

void MidiSequencer::Dispatch(const MidiEvent& e, MidiSink* sink) {
  switch (e.kind) {
    case MidiEvent::kChannel:
      sink->Channel(e.status, e.data1, e.data2);
      break;
    case MidiEvent::kTempo:
      tempo_ = e.value;
      break;
    case MidiEvent::kSysEx:
      sink->SysEx(song_->sysex_bytes.data() + e.value, e.length);
      break;
  }
}

double MidiSequencer::FramesPerTick() const {
  const uint32_t tempo = segment_tick_ < plan_.lead_in_end ? plan_.lead_in_tempo / 4 : tempo_;
  return std::max(1u, tempo) / 1e6 * kMixRate / song_->division;
}

double MidiSequencer::position() const {
  return segment_tick_ + std::max(0.0, clock_ - segment_frame_) / frames_per_tick_;
}

void MidiSequencer::RenderTo(int64_t frame, float* stereo, int64_t first, MidiSink* sink) {
  if (frame > clock_) {
    sink->Render(stereo + 2 * (clock_ - first), static_cast<int>(frame - clock_));
    clock_ = frame;
  }
}

void MidiSequencer::Render(float* stereo, int frames, MidiSink* sink) {
  const auto& ev = song_->events;
  const int64_t first = clock_;
  const int64_t end = clock_ + frames;
  while (!finished_) {
    // The next point where something happens: an event, the end of the
    // song, or the end of the fast lead-in.
    double boundary = plan_.loop_end;
    if (next_ < ev.size()) boundary = std::min<double>(boundary, ev[next_].tick);
    if (segment_tick_ < plan_.lead_in_end) boundary = std::min(boundary, plan_.lead_in_end);
    boundary = std::max(boundary, segment_tick_);
    const double at_exact = segment_frame_ + (boundary - segment_tick_) * frames_per_tick_;
    const double at = std::ceil(at_exact - 1e-6);
    if (at > end) break;
    RenderTo(std::max<int64_t>(static_cast<int64_t>(at), clock_), stereo, first, sink);
    segment_tick_ = boundary;
    segment_frame_ = at_exact;
    while (next_ < ev.size() && ev[next_].tick <= boundary) Dispatch(ev[next_++], sink);
    if (boundary >= plan_.loop_end) {
      if (plan_.loop) {
        // Notes still sounding at the end would hang over the jump.
        sink->AllNotesOff();
        segment_tick_ = plan_.loop_start;
        tempo_ = song_->TempoAt(segment_tick_);
        next_ = FirstEventAt(segment_tick_);
      } else {
        finished_ = true;
      }
    }
    frames_per_tick_ = FramesPerTick();
  }
  RenderTo(end, stereo, first, sink);
}

}  // namespace marl::sound
