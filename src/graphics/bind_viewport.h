// The script class Viewport, as the other display bindings reach it.
#pragma once

#include <ruby.h>

#include "graphics/live_objects.h"

namespace marl::graphics {

class CKvViewport;

// The native record of a Viewport: its engine viewport, null once disposed.
struct ViewportRecord {
  CKvViewport* viewport = nullptr;
};
LiveList<ViewportRecord>& ViewportRecords();

void RegisterViewport();

VALUE ViewportClass();
// The engine viewport of a Viewport, or null once it is disposed. TypeError
// "can't convert ..." for anything that is not a Viewport.
CKvViewport* ViewportNodeOf(VALUE viewport);

}  // namespace marl::graphics
