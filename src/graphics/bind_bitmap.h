// The script class Bitmap, as the other bindings reach it.
#pragma once

#include <ruby.h>

#include "graphics/live_objects.h"

namespace marl::graphics {

class CKvSurface;

// The native record of a Bitmap: its surface, null once disposed. Every
// record is on BitmapRecords() from allocation to collection.
struct BitmapRecord {
  CKvSurface* surface = nullptr;
};
LiveList<BitmapRecord>& BitmapRecords();

void RegisterBitmap();

VALUE BitmapClass();
// The surface of a Bitmap: TypeError for anything else, MarlError
// "disposed bitmap" once disposed.
CKvSurface* GetBitmapSurface(VALUE bitmap);
// The surface, or null when the value is not a Bitmap or is disposed. Never
// raises.
CKvSurface* BitmapSurfaceOrNull(VALUE value);

}  // namespace marl::graphics
