// Connects load_data to the game archive.
#include "script/archive_access.h"

namespace marl::script {

bool ReadFromGameArchive(const std::string&, std::string&) { return false; }

}  // namespace marl::script
