// FluidSynth as the MIDI sink.
#include "sound/fluid_synth_sink.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "platform/ini_file.h"
#include "platform/settings_store.h"

namespace marl::sound {

namespace {

bool IsFile(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// FluidSynth prints its errors and warnings (a preset the SoundFont lacks,
// for one) to standard error by default; a game's
// odd MIDI file should not fill the terminal.
void QuietLog(int, const char*, void*) {}

void SilenceFluidLogOnce() {
  static const bool done = [] {
    fluid_set_log_function(FLUID_ERR, QuietLog, nullptr);
    fluid_set_log_function(FLUID_WARN, QuietLog, nullptr);
    fluid_set_log_function(FLUID_INFO, QuietLog, nullptr);
    fluid_set_log_function(FLUID_DBG, QuietLog, nullptr);
    return true;
  }();
  (void)done;
}

}  // namespace

std::string FindSoundFont() {
  if (const char* env = std::getenv("MARL_SOUNDFONT"); env && *env) return IsFile(env) ? env : "";
  platform::IniFile ini;
  if (ini.Load(platform::SettingsStore::User().path())) {
    if (auto v = ini.Get("Software\\Corvane\\Marl", "SoundFont")) {
      std::string path = *v;
      if (path.rfind("string:", 0) == 0) path = path.substr(7);
      if (IsFile(path)) return path;
    }
  }
  for (const char* p : {"/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/FluidR3_GM.sf2"}) {
    if (IsFile(p)) return p;
  }
  return "";
}

FluidSynthSink::FluidSynthSink(const std::string& soundfont_path) {
  SilenceFluidLogOnce();
  settings_ = new_fluid_settings();
  if (!settings_) return;
  fluid_settings_setnum(settings_, "synth.sample-rate", kMixRate);
  fluid_settings_setint(settings_, "synth.dynamic-sample-loading", 1);
  fluid_settings_setint(settings_, "synth.cpu-cores", 1);
  // Full-scale General MIDI songs with many voices stay below clipping.
  fluid_settings_setnum(settings_, "synth.gain", 0.4);
  synth_ = new_fluid_synth(settings_);
  if (!synth_) return;
  if (!soundfont_path.empty()) font_id_ = fluid_synth_sfload(synth_, soundfont_path.c_str(), 1);
}

FluidSynthSink::~FluidSynthSink() {
  if (synth_) delete_fluid_synth(synth_);
  if (settings_) delete_fluid_settings(settings_);
}

void FluidSynthSink::PrepareSong(const MidiSong& song) {
  if (!ok()) return;
  // Which (bank, program) pairs the song selects: bank select MSB and
  // program changes per channel, with the drum bank on channel 10 and the
  // default program 0 where a channel plays notes without a change.
  std::set<std::pair<int, int>> wanted;
  int bank[16] = {};
  bank[9] = 128;
  bool has_program[16] = {};
  for (const MidiEvent& e : song.events) {
    if (e.kind != MidiEvent::kChannel) continue;
    const int ch = e.status & 0x0F;
    switch (e.status & 0xF0) {
      case 0xB0:
        if (e.data1 == 0 && ch != 9) bank[ch] = e.data2;
        break;
      case 0xC0:
        wanted.insert({bank[ch], e.data1});
        // A bank the font lacks falls back to bank 0 (or the drum kit 0).
        wanted.insert({ch == 9 ? 128 : 0, ch == 9 ? 0 : e.data1});
        has_program[ch] = true;
        break;
      case 0x90:
        if (!has_program[ch]) wanted.insert({bank[ch], 0});
        break;
    }
  }
  // The presets stay pinned in the order of their last use, the song's
  // last. Those of earlier songs are kept up to kKeptPresets in all, so
  // that a game going back and forth between its map and battle music does
  // not load the same samples again at every change (tens of
  // milliseconds each).
  std::vector<std::pair<int, int>> now;
  for (const auto& bp : pinned_) {
    if (!wanted.count(bp)) now.push_back(bp);
  }
  for (const auto& bp : wanted) {
    const bool was_pinned = std::find(pinned_.begin(), pinned_.end(), bp) != pinned_.end();
    if (was_pinned || fluid_synth_pin_preset(synth_, font_id_, bp.first, bp.second) == FLUID_OK)
      now.push_back(bp);
  }
  size_t drop = 0;
  while (now.size() - drop > kKeptPresets && !wanted.count(now[drop])) {
    fluid_synth_unpin_preset(synth_, font_id_, now[drop].first, now[drop].second);
    ++drop;
  }
  now.erase(now.begin(), now.begin() + static_cast<std::ptrdiff_t>(drop));
  pinned_ = std::move(now);
}

void FluidSynthSink::Reset() {
  if (synth_) fluid_synth_system_reset(synth_);
}

void FluidSynthSink::AllNotesOff() {
  if (synth_) fluid_synth_all_notes_off(synth_, -1);
}

void FluidSynthSink::Channel(uint8_t status, uint8_t data1, uint8_t data2) {
  if (!synth_) return;
  const int ch = status & 0x0F;
  switch (status & 0xF0) {
    case 0x80:
      fluid_synth_noteoff(synth_, ch, data1);
      break;
    case 0x90:
      if (data2 == 0) {
        fluid_synth_noteoff(synth_, ch, data1);
      } else {
        fluid_synth_noteon(synth_, ch, data1, data2);
      }
      break;
    case 0xA0:
      fluid_synth_key_pressure(synth_, ch, data1, data2);
      break;
    case 0xB0:
      fluid_synth_cc(synth_, ch, data1, data2);
      break;
    case 0xC0:
      fluid_synth_program_change(synth_, ch, data1);
      break;
    case 0xD0:
      fluid_synth_channel_pressure(synth_, ch, data1);
      break;
    case 0xE0:
      fluid_synth_pitch_bend(synth_, ch, data1 | data2 << 7);
      break;
  }
}

void FluidSynthSink::SysEx(const uint8_t* data, size_t length) {
  if (synth_ && length > 0) {
    fluid_synth_sysex(synth_, reinterpret_cast<const char*>(data), static_cast<int>(length), nullptr,
                      nullptr, nullptr, 0);
  }
}

void FluidSynthSink::Render(float* stereo, int frames) {
  if (!synth_) {
    std::fill(stereo, stereo + 2 * frames, 0.0f);
    return;
  }
  fluid_synth_write_float(synth_, frames, stereo, 0, 2, stereo, 1, 2);
}

}  // namespace marl::sound
