// The one running game's host.
#include "graphics/game_host.h"

namespace marl::graphics {

namespace {
GameHost* g_host = nullptr;
}

GameHost* CurrentGameHost() { return g_host; }
void SetCurrentGameHost(GameHost* host) { g_host = host; }

}  // namespace marl::graphics
