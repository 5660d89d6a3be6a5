// Opening a game file by the name a script gives, as pictures, transition
// rules and sounds are found: the game's archive first (the exact name, then
// the name without its extension), then the game folder and the Depot
// folders with extension probing and without regard to letter case.
#pragma once

#include <memory>
#include <string>

#include "resource/nx_file.h"

namespace marl::resource {

// The opened file (a memory file over an archive entry, or a file on disk),
// positioned at its start; null when nothing of that name can be opened.
std::unique_ptr<CNxFile> OpenNamedResource(const std::string& name);

}  // namespace marl::resource
