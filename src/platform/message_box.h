// Message boxes of the runtime.
//
// With a display this is an SDL message box; headless, the box is written to
// standard error and answers OK. Every box is also appended to the file named
// by MARL_MESSAGE_LOG (when set), so that tests can read what a player saw.
#pragma once

#include <string>

struct SDL_Window;

namespace marl::platform {

// Box kinds and answers keep the numbers of the system this runtime mirrors,
// because scripts pass them through Win32API("user32", "MessageBox", ...).
enum MessageBoxType : unsigned {
  kMbOk = 0x0,
  kMbOkCancel = 0x1,
  kMbYesNo = 0x4,
  kMbIconWarning = 0x30,
  kMbIconInformation = 0x40,
};
enum MessageBoxAnswer : int { kIdOk = 1, kIdCancel = 2, kIdYes = 6, kIdNo = 7 };

// Shows a box with a UTF-8 title and text; returns the button chosen.
int ShowMessageBox(SDL_Window* owner, const std::string& title, const std::string& text,
                   unsigned type);

}  // namespace marl::platform
