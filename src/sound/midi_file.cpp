// Standard MIDI File reader.
#include "sound/midi_file.h"

#include <algorithm>
#include <cstring>

namespace marl::sound {

namespace {

// Microseconds per quarter note, used until the song's first tempo event: 0.5 s per beat.
constexpr uint32_t kDefaultTempo = 500000;  // 120 beats per minute

uint32_t Be32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

struct Cursor {
  const uint8_t* data;
  size_t pos;
  size_t end;
  bool AtEnd() const { return pos >= end; }
  uint8_t Peek() const { return data[pos]; }
  uint8_t Byte() { return pos < end ? data[pos++] : (pos = end, 0); }
  size_t Remaining() const { return end - pos; }
  // Remaining() relies on pos never passing end, which Byte, Skip and VarLen keep.
  void Skip(uint64_t n) { pos = n >= Remaining() ? end : pos + static_cast<size_t>(n); }
  // Variable-length quantities have at most four bytes (28 bits).
  uint32_t VarLen() {
    uint32_t v = 0;
    // Stops after four bytes even when the fourth has its high bit set: FF FF FF 7F gives
    // 0x0FFFFFFF.
    for (int i = 0; i < 4 && !AtEnd(); ++i) {
      const uint8_t b = data[pos++];
      v = (v << 7) | (b & 0x7F);
      if (!(b & 0x80)) return v;
    }
    return v;
  }
};

// Program change and channel pressure carry one data byte; every other channel message carries
// two.
int DataBytes(uint8_t status) {
  switch (status & 0xF0) {
    case 0xC0:
    case 0xD0:
      return 1;
    default:
      return 2;
  }
}

// The cursor is a copy, and the tick is 64-bit so that the overflow check below can see a sum past
// 32 bits.
void ReadTrack(Cursor c, MidiSong* song) {
  uint64_t tick = 0;
  uint8_t running = 0;
  while (!c.AtEnd()) {
    tick += c.VarLen();
    // Ticks beyond 32 bits cannot be played in any sensible time; the rest
    // of such a track is dropped.
    if (tick > 0xFFFFFFFFu) return;
    if (c.AtEnd()) break;
    uint8_t status;
    if (c.Peek() >= 0x80) {
      status = c.Byte();
    } else if (running) {
      status = running;
    } else {
      c.Skip(1);  // a data byte with no status to apply it to
      continue;
    }
    const uint32_t t = static_cast<uint32_t>(tick);
    if (status < 0xF0) {
      // Only channel messages set running status; data bytes are masked to 7 bits, and missing
      // ones read as 0.
      running = status;
      MidiEvent e;
      e.tick = t;
      e.status = status;
      e.data1 = c.Byte() & 0x7F;
      if (DataBytes(status) == 2) e.data2 = c.Byte() & 0x7F;
      song->events.push_back(e);
      continue;
    }
    // System messages cancel running status.
    running = 0;
    if (status == 0xFF) {
      const uint8_t type = c.Byte();
      const uint32_t length = c.VarLen();
      // A tempo meta event holds three bytes of microseconds per quarter note; a tempo of zero is
      // not recorded.
      if (type == 0x51 && length == 3 && c.Remaining() >= 3) {
        const uint32_t tempo = uint32_t{c.data[c.pos]} << 16 | uint32_t{c.data[c.pos + 1]} << 8 |
                               c.data[c.pos + 2];
        if (tempo > 0) {
          MidiEvent e;
          e.tick = t;
          e.kind = MidiEvent::kTempo;
          e.value = tempo;
          song->events.push_back(e);
        }
      }
      c.Skip(length);
      // Break rather than return, so end_tick below still counts this track.
      if (type == 0x2F) break;  // end of track
    } else if (status == 0xF0 || status == 0xF7) {
      const uint32_t length = c.VarLen();
      const size_t n = std::min<size_t>(length, c.Remaining());
      // A complete System Exclusive message goes to the synthesizer (GM or
      // GS resets, master volume); continuation packets are dropped.
      if (status == 0xF0 && n > 0 && c.data[c.pos + n - 1] == 0xF7) {
        MidiEvent e;
        e.tick = t;
        e.kind = MidiEvent::kSysEx;
        e.value = static_cast<uint32_t>(song->sysex_bytes.size());
        e.length = static_cast<uint32_t>(n - 1);
        song->sysex_bytes.insert(song->sysex_bytes.end(), c.data + c.pos, c.data + c.pos + n - 1);
        song->events.push_back(e);
      }
      c.Skip(length);
    } else {
      // System common and real-time bytes do not belong in files; step
      // over their data.
      c.Skip(status == 0xF2 ? 2 : (status == 0xF1 || status == 0xF3) ? 1 : 0);
    }
  }
  // A track cut short by the overflow return does not reach this line.
  song->end_tick = std::max(song->end_tick, static_cast<uint32_t>(tick));
}

}  // namespace

std::optional<MidiSong> ReadMidiFile(std::span<const uint8_t> bytes) {
  if (bytes.size() < 14 || std::memcmp(bytes.data(), "MThd", 4) != 0) return std::nullopt;
  const uint32_t header_length = Be32(bytes.data() + 4);
  // A length of at least 6 keeps the division bytes inside the header; size minus 8 cannot wrap
  // because size is at least 14.
  if (header_length < 6 || header_length > bytes.size() - 8) return std::nullopt;
  const uint32_t division = uint32_t{bytes[12]} << 8 | bytes[13];
  // A zero division and SMPTE timing (high bit set) are turned away; the seconds formulas divide
  // by division.
  if (division == 0 || (division & 0x8000)) return std::nullopt;

  MidiSong song;
  song.division = division;
  size_t pos = size_t{8} + header_length;
  // Chunks that are not MTrk are skipped, and a cut-off last chunk is clipped to the bytes there.
  while (bytes.size() - pos >= 8) {
    const uint8_t* chunk = bytes.data() + pos;
    const uint32_t length = Be32(chunk + 4);
    pos += 8;
    const size_t available = std::min<size_t>(length, bytes.size() - pos);
    if (std::memcmp(chunk, "MTrk", 4) == 0) ReadTrack(Cursor{bytes.data(), pos, pos + available}, &song);
    pos += available;
  }
  // The stable sort merges tracks by tick and keeps equal-tick events in track order, then file
  // order.
  std::stable_sort(song.events.begin(), song.events.end(),
                   [](const MidiEvent& a, const MidiEvent& b) { return a.tick < b.tick; });
  return song;
}

// Relies on events being sorted; a tempo event exactly at tick already counts.
uint32_t MidiSong::TempoAt(double tick) const {
  uint32_t tempo = kDefaultTempo;
  for (const MidiEvent& e : events) {
    if (e.tick > tick) break;
    if (e.kind == MidiEvent::kTempo) tempo = e.value;
  }
  return tempo;
}

// Sums time piece by piece between tempo changes; with division 480 and tempo 500000, 960 ticks
// give 960 × 500000 / 1e6 / 480 = 1 second.
double MidiSong::SecondsBetween(double from_tick, double to_tick) const {
  if (to_tick <= from_tick) return 0;
  double seconds = 0;
  double at = from_tick;
  uint32_t tempo = TempoAt(from_tick);
  for (const MidiEvent& e : events) {
    // Tempo events at or before from_tick are already in TempoAt's result.
    if (e.kind != MidiEvent::kTempo || e.tick <= from_tick) continue;
    if (e.tick >= to_tick) break;
    seconds += (e.tick - at) * tempo / 1e6 / division;
    at = e.tick;
    tempo = e.value;
  }
  return seconds + (to_tick - at) * tempo / 1e6 / division;
}

}  // namespace marl::sound
