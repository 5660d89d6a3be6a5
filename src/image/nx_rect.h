// NxRect: the rectangle every picture operation takes, from the image
// converter up through the drawing engine. It lives here, in the lowest layer
// that handles pixels, so that the engine and the image loaders share it.
#pragma once

#include <cstdint>

namespace marl::image {

// Left, top, right, bottom; right and bottom are exclusive. A rectangle whose
// right is below its left (or bottom below top) is a mirrored (flipped) source
// rectangle where a source rectangle is expected.
struct NxRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

}  // namespace marl::image
