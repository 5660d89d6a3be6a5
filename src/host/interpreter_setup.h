// The two set-up stages of the interpreter: stage 1 when the library is
// initialised (data functions, value classes, game-data classes), stage 2 at
// the start of every game (MarlError, p, print, the graphics classes, Input).
#pragma once

namespace marl::host {

void SetupStage1();
void SetupStage2();

}  // namespace marl::host
