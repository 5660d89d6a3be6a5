// Game folder configuration for the player.
#include "game_folder.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>

#include "platform/ini_file.h"
#include "resource/scripts_file.h"

namespace marl::player {

namespace fs = std::filesystem;

namespace {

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

bool PrepareScripts(const std::string& scripts, std::string* scripts_file, int* memory_fd,
                    std::string* error) {
  *memory_fd = -1;
  *scripts_file = scripts;
  std::error_code ec;
  if (!fs::is_directory(scripts, ec)) return true;
  std::vector<resource::ScriptSection> sections;
  if (!resource::ReadScriptsFolder(scripts, sections, error)) return false;
  std::string bytes;
  if (!resource::EncodeScriptsFile(sections, bytes)) {
    *error = "the scripts in " + scripts + " could not be compressed";
    return false;
  }
  // A file in memory with no name on any disk: nothing is left behind
  // however the game ends (exit!, a crash, being killed). The runtime opens
  // it through its /proc path like any other file, and again at every reset.
  const int fd = ::memfd_create("marl-scripts", MFD_CLOEXEC);
  if (fd < 0) {
    *error = std::string("cannot create the in-memory scripts file: ") + std::strerror(errno);
    return false;
  }
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *error = std::string("cannot write the in-memory scripts file: ") + std::strerror(errno);
      ::close(fd);
      return false;
    }
    written += static_cast<size_t>(n);
  }
  *scripts_file = "/proc/self/fd/" + std::to_string(fd);
  *memory_fd = fd;
  return true;
}

}  // namespace marl::player
