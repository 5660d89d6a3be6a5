// Standard MIDI File reader: the tracks of a file merged into one list of
// timed events that the sequencer plays.
//
// The reader is forgiving in the way players are: a track whose length runs
// past the end of the file is read as far as it goes, data bytes with no
// status before them are skipped, a tempo of 0 is ignored. It never reads
// outside the bytes it is given and its output is bounded by their size.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace marl::sound {

struct MidiEvent {
  enum Kind : uint8_t { kChannel, kTempo, kSysEx };
  uint32_t tick = 0;
  Kind kind = kChannel;
  uint8_t status = 0;  // channel messages: status byte with channel
  uint8_t data1 = 0;
  uint8_t data2 = 0;
  uint32_t value = 0;  // tempo: microseconds per quarter; sysex: offset into sysex_bytes
  uint32_t length = 0; // sysex: number of bytes (without the leading 0xF0)
};

struct MidiSong {
  uint32_t division = 0;       // ticks per quarter note
  uint32_t end_tick = 0;       // the largest track end
  std::vector<MidiEvent> events;  // sorted by tick; equal ticks keep file order
  std::vector<uint8_t> sysex_bytes;

  // Microseconds per quarter note in effect at a tick (500000 before the
  // first tempo event).
  uint32_t TempoAt(double tick) const;
  // Seconds from one tick to a later one at the song's own tempo.
  double SecondsBetween(double from_tick, double to_tick) const;
};

// Null when the bytes are not a MIDI file this reader can play: no "MThd",
// a division of 0, or time code (SMPTE) division.
std::optional<MidiSong> ReadMidiFile(std::span<const uint8_t> bytes);

}  // namespace marl::sound
