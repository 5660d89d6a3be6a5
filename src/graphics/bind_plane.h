// The script class Plane.
#pragma once

#include <ruby.h>

#include "graphics/live_objects.h"

namespace marl::graphics {

class CKvPlane;

// The native record of a Plane: its engine plane, null once disposed.
struct PlaneRecord {
  CKvPlane* plane = nullptr;
};
LiveList<PlaneRecord>& PlaneRecords();

void RegisterPlane();

}  // namespace marl::graphics
