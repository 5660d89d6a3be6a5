// Game folder configuration for the player.
#include "game_folder.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/ini_file.h"
#include "resource/scripts_file.h"

namespace marl::player {

namespace fs = std::filesystem;

namespace {

// Turns every backslash into a forward slash, so a Game.ini value such as "Data\Scripts.rxdata"
// becomes "Data/Scripts.rxdata".
std::string Slashes(std::string s) {
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

}  // namespace

bool ReadGameConfig(const std::string& game_dir, GameConfig& config, std::string* error) {
  std::error_code ec;
  if (!fs::is_directory(game_dir, ec)) {
    *error = "no game folder at " + game_dir;
    return false;
  }
  // Windows games name the file in any letter case.
  std::string ini_path;
  // If the folder cannot be listed, ec is set and the loop runs zero times, so the
  // missing-Game.ini error follows. The first case-insensitive match in listing order wins.
  for (const auto& entry : fs::directory_iterator(game_dir, ec)) {
    if (platform::AsciiLower(entry.path().filename().string()) == "game.ini") {
      ini_path = entry.path().string();
      config.settings_file = entry.path().filename().string();
      break;
    }
  }
  platform::IniFile ini;
  if (ini_path.empty() || !ini.Load(ini_path)) {
    *error = "no Game.ini in " + game_dir;
    return false;
  }
  config.title = ini.GetString("Game", "Title", "Marl");
  config.scripts = Slashes(ini.GetString("Game", "Scripts", "Data/Scripts.rxdata"));
  config.archive = Slashes(ini.GetString("Game", "Archive", ""));
  return true;
}

bool PrepareScripts(const std::string& scripts, std::string* scripts_file, bool* temporary,
                    std::string* error) {
  *temporary = false;
  *scripts_file = scripts;
  std::error_code ec;
  // Only a folder of scripts is packed; a file path, or one that does not exist, is handed on
  // unchanged with temporary left false.
  if (!fs::is_directory(scripts, ec)) return true;
  std::vector<resource::ScriptSection> sections;
  if (!resource::ReadScriptsFolder(scripts, sections, error)) return false;
  std::string bytes;
  if (!resource::EncodeScriptsFile(sections, bytes)) {
    *error = "the scripts in " + scripts + " could not be compressed";
    return false;
  }
  std::string dir = fs::temp_directory_path(ec).string();
  std::string path = dir + "/marl-scripts-XXXXXX";
  // mkstemp fills in the XXXXXX of path in place and creates that file exclusively.
  int fd = ::mkstemp(path.data());
  if (fd < 0) {
    *error = "cannot create a temporary scripts file in " + dir;
    return false;
  }
  bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  // close is written first so it runs even after a short write; a short write counts as failure.
  ok = ::close(fd) == 0 && ok;
  if (!ok) {
    // The partial file is deleted, so a failed call leaves no temporary file behind.
    std::remove(path.c_str());
    *error = "cannot write the temporary scripts file " + path;
    return false;
  }
  *scripts_file = path;
  *temporary = true;
  return true;
}

}  // namespace marl::player
