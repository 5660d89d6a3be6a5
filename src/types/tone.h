// Tone as the engine sees it: a red, green and blue shift and a gray
// (desaturation) amount, and the four integers the drawing engine takes.
// Clamping and the serialised form are those of color.h.
#pragma once

#include "types/color.h"

namespace marl::types {

struct Tone {
  double red = 0.0;
  double green = 0.0;
  double blue = 0.0;
  double gray = 0.0;

  bool operator==(const Tone&) const = default;
};

// The four values truncated toward zero, as the engine applies them.
struct ToneShift {
  int32_t red;
  int32_t green;
  int32_t blue;
  int32_t gray;
};

inline ToneShift ShiftOf(const Tone& t) {
  return {TruncateComponent(t.red), TruncateComponent(t.green), TruncateComponent(t.blue),
          TruncateComponent(t.gray)};
}

}  // namespace marl::types
