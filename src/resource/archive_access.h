// How load_data and the script runner reach the game's archive. The archive
// itself lives in archive.h; this is the narrow view the Ruby side needs.
#pragma once

#include <string>

namespace marl::resource {

// Looks the name up in the open game archive (exact name, then the name
// without its extension); true with the entry's bytes when found.
bool ReadFromGameArchive(const std::string& name, std::string& bytes);

}  // namespace marl::resource
