// CMidiChecker: a quick walk over a Standard MIDI File that finds what the
// sequencer needs before it plays: the division, the end of the song, the
// loop start marker (controller 111) and the first note.
//
// The walk is deliberately simple (it does not check chunk names or track
// counts against the file): it answers "is this MIDI, and where are its
// loop point and lead-in", and a damaged file keeps the values found before
// the damage.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace marl::sound {

class CMidiChecker {
 public:
  virtual ~CMidiChecker() = default;

  // Scans MIDI bytes held in memory. Returns false when the scan stopped
  // early (a file that is not MIDI, a negative header length, a chunk header
  // or track past the end); the values found so far are kept either way.
  bool Scan(std::span<const uint8_t> bytes);
  // Reads the file (mode "rb") whole and scans it; false when it cannot be
  // read or the scan failed.
  bool ScanFile(const std::string& path);

  // All zero when the bytes are not MIDI.
  uint32_t division = 0;        // ticks per quarter note
  uint32_t end_tick = 0;        // largest end tick over all tracks
  uint32_t loop_tick = 0;       // tick of the last controller-111 event met
  uint32_t first_note_tick = 0; // smallest note-on tick; 0x7FFFFFFF without notes
};

}  // namespace marl::sound
