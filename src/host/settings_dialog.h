// The settings dialog: a modal property sheet of three pages drawn with
// Dear ImGui inside the game window, over the game's last frame.
//
// It runs its own loop at the game's frame rate. Each frame it takes the
// window's messages (keys go to the sheet, the close box cancels it), reads
// the gamepad, lets the scripted input list advance by one frame, builds the
// sheet with ImGui and shows it over the frame. Without a display the same
// loop runs with the same input and nothing is drawn, so tests drive it as
// a player would. Nothing of it exists while the dialog is closed.
#pragma once

namespace marl::host {

class CGameFrame;
class CGameProperty;

// Runs the dialog on `property` until the player confirms or cancels it (or
// the window is closed, or the player's frame limit is reached, which cancel
// it). The watchdog is paused meanwhile and the frame timing restarts
// afterwards. True when confirmed; the caller applies the property then.
bool RunSettingsDialog(CGameFrame& frame, CGameProperty* property);

}  // namespace marl::host
