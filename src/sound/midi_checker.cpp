// The MIDI pre-scan.
#include "sound/midi_checker.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace marl::sound {

namespace {

// Reads four bytes as a big-endian number, so 00 00 00 06 gives 6; the caller must make sure four
// bytes are there.
uint32_t Be32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// A bounded cursor over one track: reads past the track's end give 0 and
// leave the cursor at the end, which ends the walk.
struct Cursor {
  const uint8_t* data;
  size_t pos;
  size_t end;
  bool AtEnd() const { return pos >= end; }
  uint8_t Byte() { return pos < end ? data[pos++] : (pos = end, 0); }
  // The remaining room is end minus pos, clamped at zero, so pos + n can never pass end or wrap:
  // with pos 10 and end 12, Skip(5) leaves pos at 12.
  void Skip(uint64_t n) { pos = n >= end - std::min(pos, end) ? end : pos + static_cast<size_t>(n); }
  // Takes seven bits per byte while the high bit is set, so 0x81 0x00 gives 128; at the track's
  // end it returns what it has gathered so far.
  uint32_t VarLen() {
    uint32_t v = 0;
    for (;;) {
      if (AtEnd()) return v;
      const uint8_t b = data[pos++];
      v = (v << 7) | (b & 0x7F);
      if (!(b & 0x80)) return v;
    }
  }
};

}  // namespace

bool CMidiChecker::Scan(std::span<const uint8_t> bytes) {
  // Clearing first means a buffer that is not MIDI leaves all four values at zero.
  division = end_tick = loop_tick = first_note_tick = 0;
  if (bytes.size() < 4 || std::memcmp(bytes.data(), "MThd", 4) != 0) return false;
  if (bytes.size() < 14) return false;
  // Read as signed so that a length above 0x7FFFFFFF is turned away below.
  const int32_t header_length = static_cast<int32_t>(Be32(bytes.data() + 4));
  const uint32_t tracks = uint32_t{bytes[10]} << 8 | bytes[11];
  division = uint32_t{bytes[12]} << 8 | bytes[13];
  // Set only once the header fields are read; each note-on lowers it through std::min.
  first_note_tick = 0x7FFFFFFF;
  if (header_length < 0) return false;

  size_t pos = size_t{8} + static_cast<uint32_t>(header_length);
  for (uint32_t t = 0; t < tracks; ++t) {
    // Written without forming pos + 8, so a header length that puts pos past the buffer fails here
    // instead of wrapping.
    if (pos > bytes.size() || bytes.size() - pos < 8) return false;
    const uint32_t length = Be32(bytes.data() + pos + 4);
    pos += 8;
    if (length > bytes.size() - pos) return false;
    Cursor c{bytes.data(), pos, pos + length};
    uint32_t tick = 0;
    uint8_t running = 0;
    while (!c.AtEnd()) {
      // Delta times add up to an absolute tick; each track starts again from 0.
      tick += c.VarLen();
      if (c.AtEnd()) break;
      uint8_t status = running;
      // A byte below 0x80 is data, so the previous status applies (running status) and the byte is
      // left to be read as data.
      if (c.data[c.pos] >= 0x80) {
        status = c.Byte();
        running = status;
      }
      switch (status & 0xF0) {
        case 0xB0: {
          const uint8_t controller = c.Byte();
          // Later controller-111 events overwrite earlier ones, also across tracks, so the last
          // one in file order wins, not the highest tick.
          if (controller == 111) loop_tick = tick;
          c.Skip(1);
          break;
        }
        case 0xC0:
        case 0xD0:
          c.Skip(1);
          break;
        case 0x90:
          first_note_tick = std::min(first_note_tick, tick);
          c.Skip(2);
          break;
        // SysEx (F0, F7) has a length prefix, a meta event (FF) a type byte and then a length, and
        // any other system byte is followed by two skipped bytes.
        case 0xF0:
          if (status == 0xF0 || status == 0xF7) {
            c.Skip(c.VarLen());
          } else if (status == 0xFF) {
            c.Skip(1);
            c.Skip(c.VarLen());
          } else {
            c.Skip(2);
          }
          break;
        default:
          c.Skip(2);
          break;
      }
    }
    // Includes any delta time before the track's final event.
    end_tick = std::max(end_tick, tick);
    pos += length;
  }
  return true;
}

bool CMidiChecker::ScanFile(const std::string& path) {
  // Cleared here too, so a file that cannot be opened leaves zeros.
  division = end_tick = loop_tick = first_note_tick = 0;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::vector<uint8_t> bytes;
  uint8_t block[65536];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, f)) > 0) bytes.insert(bytes.end(), block, block + n);
  std::fclose(f);
  return Scan(bytes);
}

}  // namespace marl::sound
