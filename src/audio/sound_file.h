// Finding and reading the file a game names for a sound: the game's
// archive first (exact name, then without extension), then the game folder
// and the Depots with extension probing ("Audio/SE/click" finds click.ogg,
// click.wav, click.mid, ...).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace marl::audio {

struct SoundFile {
  // Identifies the file: the resolved path on disk, or "archive:" and the
  // entry's name. Two plays of the same identity are the same sound.
  std::string identity;
  std::vector<uint8_t> bytes;
};

// False when nothing by that name can be opened and read.
bool ReadSoundFile(const std::string& name, SoundFile* file);

}  // namespace marl::audio
