// Reading and writing the two sound settings.
#include "host/sound_settings.h"

#include "platform/settings_store.h"

namespace marl::host {

// A value missing from the store leaves its field as the caller set it, for example the struct's
// default of 1.
void ReadSoundSettings(const std::string& key_path, SoundSettings* settings) {
  const auto& store = platform::SettingsStore::User();
  // Only zero mutes; any other stored DWORD, even one that casts to a negative int32_t, leaves
  // music audible.
  if (auto v = store.GetDword(key_path, "PlayMusic")) settings->play_music = static_cast<int32_t>(*v);
  if (auto v = store.GetDword(key_path, "PlaySound")) settings->play_sound = static_cast<int32_t>(*v);
}

void WriteSoundSettings(const std::string& key_path, const SoundSettings& settings) {
  auto& store = platform::SettingsStore::User();
  // The uint32_t cast keeps the bit pattern, so -1 is stored as 0xFFFFFFFF and reads back as -1.
  store.SetDword(key_path, "PlayMusic", static_cast<uint32_t>(settings.play_music));
  store.SetDword(key_path, "PlaySound", static_cast<uint32_t>(settings.play_sound));
}

}  // namespace marl::host
