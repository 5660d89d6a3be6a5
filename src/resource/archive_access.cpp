// Connects load_data to the game archive.
#include "resource/archive_access.h"

#include "resource/archive.h"

namespace marl::resource {

bool ReadFromGameArchive(const std::string& name, std::string& bytes) {
  return HasGameArchive() && ReadGameArchiveEntry(name, bytes);
}

}  // namespace marl::resource
