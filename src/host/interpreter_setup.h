// The two set-up stages of the interpreter: stage 1 when the library is
// initialised (data functions, value classes, game-data classes), stage 2 at
// the start of every game (MarlError, p, print, the graphics classes, Input,
// then the Saga utilities).
#pragma once

namespace marl::host {

// Image decoders' messages become message boxes without owner; a running
// game replaces this with its own boxes and puts it back when it ends.
void InstallRuntimeImageSink();

void SetupStage1();
// False when a class could not be defined; the exception is then in $!.
bool SetupStage2();

}  // namespace marl::host
