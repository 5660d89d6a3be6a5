// PlayMusic and PlaySound: the two user settings that mute music (BGM and
// ME) and sounds (BGS and SE), persisted with the other settings.
//
// The game frame holds them and hands them to the audio system through one
// call, CGameFrame::StoreSoundSettings; reading and writing them is here.
#pragma once

#include <cstdint>
#include <string>

namespace marl::host {

struct SoundSettings {
  int32_t play_music = 1;  // nonzero: BGM and ME audible
  int32_t play_sound = 1;  // nonzero: BGS and SE audible
};

// Reads "PlayMusic" and "PlaySound" under key_path of the user's settings
// store; a missing or unreadable value leaves its field as it was.
void ReadSoundSettings(const std::string& key_path, SoundSettings* settings);
// Writes both; a store that cannot be written is not an error the game hears of.
void WriteSoundSettings(const std::string& key_path, const SoundSettings& settings);

}  // namespace marl::host
