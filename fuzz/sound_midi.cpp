// Fuzz target: the MIDI pre-scan, the file reader and a second of the
// sequencer on arbitrary bytes, against a sink that only counts. Hostile
// tempos, loop points and lengths must neither crash nor hang.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#include "sound/midi_checker.h"
#include "sound/midi_file.h"
#include "sound/midi_sequencer.h"

namespace {

class CountingSink final : public marl::sound::MidiSink {
 public:
  void Reset() override {}
  void AllNotesOff() override {}
  void Channel(uint8_t status, uint8_t, uint8_t) override {
    if (status < 0x80 || status >= 0xF0) std::abort();
    ++messages;
  }
  void SysEx(const uint8_t* data, size_t length) override {
    if (length && !data) std::abort();
    ++messages;
  }
  void Render(float* stereo, int frames) override {
    for (int i = 0; i < 2 * frames; ++i) stereo[i] = 0;
  }
  size_t messages = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace marl::sound;
  const std::span<const uint8_t> bytes(data, size);
  CMidiChecker check;
  check.Scan(bytes);
  auto song = ReadMidiFile(bytes);
  if (!song) return 0;
  // Sorted, and every sysex inside its byte store.
  for (size_t i = 0; i < song->events.size(); ++i) {
    const MidiEvent& e = song->events[i];
    if (i && e.tick < song->events[i - 1].tick) std::abort();
    if (e.kind == MidiEvent::kSysEx && size_t{e.value} + e.length > song->sysex_bytes.size()) std::abort();
  }
  for (bool loop : {true, false}) {
    MidiSequencer seq(std::make_shared<const MidiSong>(*song), PlanMidi(check, *song, loop));
    CountingSink sink;
    seq.Start(0, &sink);
    static float buffer[2 * 4410];
    for (int i = 0; i < 10; ++i) seq.Render(buffer, 4410, &sink);
    if (seq.position() < 0) std::abort();
  }
  return 0;
}
