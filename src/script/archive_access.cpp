// Connects load_data to the game archive.
#include "script/archive_access.h"

#include "script/archive.h"

namespace marl::script {

bool ReadFromGameArchive(const std::string& name, std::string& bytes) {
  return HasGameArchive() && ReadGameArchiveEntry(name, bytes);
}

}  // namespace marl::script
