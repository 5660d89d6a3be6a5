// What the player reads from a game folder: Game.ini's [Game] section, and a
// scripts folder turned into a scripts file the runtime can load.
#pragma once

#include <string>

namespace marl::player {

struct GameConfig {
  std::string title;    // window caption
  std::string scripts;  // scripts file (or folder of .rb files), '/' separators
  std::string archive;  // optional archive, '/' separators
  std::string settings_file;  // Game.ini's name as it is spelt in the game folder
};

// Reads GAME_DIR/Game.ini; false with a message in *error when the folder or
// the file is missing.
bool ReadGameConfig(const std::string& game_dir, GameConfig& config, std::string* error);

// When the scripts name is a folder of .rb files (relative to the current
// folder, which is the game's), writes a scripts file of its sections to a
// temporary file and returns its path in *scripts_file. Returns false with a
// message when the folder cannot be read. Leaves plain file names alone.
bool PrepareScripts(const std::string& scripts, std::string* scripts_file, bool* temporary,
                    std::string* error);

}  // namespace marl::player
