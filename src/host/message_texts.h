// The runtime's message texts, numbered 1 to 15 (5 is unused), and the
// accelerator table 102. They are compiled in; the numbers are the ones the
// rest of the runtime uses to name them.
#pragma once

#include <string>

namespace marl::host {

// The text of a message number, UTF-8; empty for a number without a text.
std::string LoadMessageText(int number);

constexpr int kCmdFullScreen = 40002;  // Alt+Enter
constexpr int kCmdSettings = 40003;    // F1, also the window-menu item
constexpr int kCmdShowRate = 40004;    // F2

struct Accelerator {
  int virtual_key;
  bool alt;
  bool system_command;  // arrives as a window-menu command
  int command;
};

// Accelerator table 102. Returns the matching accelerator, or null.
const Accelerator* FindAccelerator(int virtual_key, bool alt);

}  // namespace marl::host
