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
  position_ = std::clamp(position, 0.0, plan_.loop_end);
  finished_ = false;
  tempo_ = song_->TempoAt(0);
  // Chase: everything but notes before the start point, so that a song
  // resumed in its middle has its instruments, volumes and tempo.
  next_ = 0;
  const auto& ev = song_->events;
  while (next_ < ev.size() && ev[next_].tick < position_) {
    const MidiEvent& e = ev[next_++];
    const uint8_t type = e.status & 0xF0;
    if (e.kind == MidiEvent::kChannel && (type == 0x80 || type == 0x90)) continue;
    Dispatch(e, sink);
  }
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
  if (position_ < plan_.lead_in_end) return plan_.lead_in_tempo / 4.0 / 1e6 * kMixRate / song_->division;
  return tempo_ / 1e6 * kMixRate / song_->division;
}

void MidiSequencer::Render(float* stereo, int frames, MidiSink* sink) {
  const auto& ev = song_->events;
  int done = 0;
  while (done < frames) {
    if (!finished_) {
      while (next_ < ev.size() && ev[next_].tick <= position_) Dispatch(ev[next_++], sink);
      if (position_ >= plan_.loop_end) {
        if (plan_.loop) {
          // Notes still sounding at the end would hang over the jump.
          sink->AllNotesOff();
          position_ = plan_.loop_start;
          tempo_ = song_->TempoAt(position_);
          next_ = FirstEventAt(position_);
          while (next_ < ev.size() && ev[next_].tick <= position_) Dispatch(ev[next_++], sink);
        } else {
          finished_ = true;
        }
      }
    }
    const int left = frames - done;
    int n = left;
    if (!finished_) {
      double boundary = plan_.loop_end;
      if (next_ < ev.size()) boundary = std::min<double>(boundary, ev[next_].tick);
      if (position_ < plan_.lead_in_end) boundary = std::min(boundary, plan_.lead_in_end);
      const double fpt = FramesPerTick();
      const double to_boundary = (boundary - position_) * fpt;
      if (to_boundary < left) {
        // At least one frame per step, so the loop always moves on.
        n = std::max(1, static_cast<int>(std::ceil(to_boundary)));
        n = std::min(n, left);
      }
      if (n >= to_boundary) {
        position_ = boundary;
      } else {
        position_ += n / fpt;
      }
    }
    sink->Render(stereo + 2 * done, n);
    done += n;
  }
}

}  // namespace marl::sound
