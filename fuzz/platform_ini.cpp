// Fuzz target: the INI reader (Game.ini, the settings file) and the typed
// values of the settings store read back from whatever the file holds.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_scratch.h"
#include "platform/ini_file.h"
#include "platform/settings_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  marl::platform::IniFile ini;
  ini.Parse(text);
  ini.Get("Game", "Title");
  ini.GetString("game", "scripts", "x");

  const marl::fuzz::ScratchFolder folder;
  const std::string path = folder.path() + "/settings.ini";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  marl::platform::SettingsStore store(path);
  store.GetDword("Software\\Corvane\\Marl", "SmoothMode");
  store.GetBinary("Software\\Corvane\\Marl", "ButtonAssign");
  return 0;
}
