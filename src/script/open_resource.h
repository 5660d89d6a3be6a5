// Opening a picture or sound by the name a game gives it.
#pragma once

#include <memory>
#include <string>

#include "script/nx_file.h"

namespace marl::script {

// The archive first (the exact name, then the name without extension), then
// the game folder and the Depot folders with extension probing
// (ResolveResourcePath). Null when nothing opens.
std::unique_ptr<CNxFile> OpenNamedResource(const std::string& name);

}  // namespace marl::script
