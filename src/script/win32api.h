// Win32API: the class game scripts use to call system functions by name.
// Here it emulates the functions games commonly call (profile strings of the
// game's settings file, key state, the game window's handle, the cursor, the
// tick count, Sleep, message boxes); any other function warns once on
// standard error and returns 0.
#pragma once

namespace marl::script {

void InitWin32API();

// The number scripts receive as the game window's handle (0: no game window).
void SetGameWindowHandle(long handle);

}  // namespace marl::script
