// The synthesizer behind MIDI music: FluidSynth with a General MIDI
// SoundFont.
//
// Which SoundFont: the file named by MARL_SOUNDFONT, else the "SoundFont"
// value of the settings file (section "Software\Corvane\Marl"), else
// Debian's General MIDI default (fluid-soundfont-gm).
//
// Samples are loaded only for the instruments a song uses: before a song
// plays, its programs are pinned (loaded on the calling thread), so the
// sound thread never reads the SoundFont file while it renders.
#pragma once

#include <string>
#include <vector>

#include "sound/midi_file.h"
#include "sound/midi_sequencer.h"

typedef struct _fluid_hashtable_t fluid_settings_t;
typedef struct _fluid_synth_t fluid_synth_t;

namespace marl::sound {

// The SoundFont path chosen as above; empty when none is found.
std::string FindSoundFont();

class FluidSynthSink final : public MidiSink {
 public:
  // Creates the synthesizer and loads the SoundFont's presets; ok() tells
  // whether that worked.
  explicit FluidSynthSink(const std::string& soundfont_path);
  ~FluidSynthSink() override;
  FluidSynthSink(const FluidSynthSink&) = delete;
  FluidSynthSink& operator=(const FluidSynthSink&) = delete;

  bool ok() const { return synth_ != nullptr && font_id_ >= 0; }
  // Loads the samples of every instrument the song selects, keeping those
  // of the songs before up to kKeptPresets instruments in all (the least
  // recently used are released first). Call while the sink is not rendering.
  void PrepareSong(const MidiSong& song);
  static constexpr size_t kKeptPresets = 16;
  // The instruments whose samples are loaded, least recently used first.
  const std::vector<std::pair<int, int>>& pinned() const { return pinned_; }

  void Reset() override;
  void AllNotesOff() override;
  void Channel(uint8_t status, uint8_t data1, uint8_t data2) override;
  void SysEx(const uint8_t* data, size_t length) override;
  void Render(float* stereo, int frames) override;

 private:
  fluid_settings_t* settings_ = nullptr;
  fluid_synth_t* synth_ = nullptr;
  int font_id_ = -1;
  std::vector<std::pair<int, int>> pinned_;  // (bank, program)
};

}  // namespace marl::sound
