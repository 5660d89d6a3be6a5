// The module Graphics.
#pragma once

namespace marl::graphics {

void RegisterGraphicsModule();

}  // namespace marl::graphics
