// The script class Window.
#pragma once

#include <ruby.h>

#include "graphics/live_objects.h"

namespace marl::graphics {

class CKvWindow;

// The native record of a Window: its engine window, null once disposed.
struct WindowRecord {
  CKvWindow* window = nullptr;
};
LiveList<WindowRecord>& WindowRecords();

void RegisterWindow();

}  // namespace marl::graphics
