// The picture of a rotated sprite: the part of its bitmap it shows, zoomed,
// mirrored and rotated about its origin point, rendered once into an image
// of the size of its placement box, which the sprite then draws 1:1 until
// something that shapes the picture changes.
//
// Sampling is by nearest pixel: image pixel (j, i) shows the bitmap pixel
// under the point that the rotation maps to the centre of box pixel
// (left + j, top + i); points outside the source rectangle give transparent
// pixels. Taking pixel centres (rather than corners) makes turns by
// multiples of 90° exact permutations of the source pixels.
#pragma once

#include <cstdint>

#include "engine/nx_surface.h"

namespace marl::graphics {

// The rotation of an angle in degrees, counterclockwise on the screen: the
// sine and cosine of −angle in radians. Multiples of 90° get exact values
// (0 and ±1), so that such turns place and sample without rounding error.
struct RotationAxes {
  double sin = 0.0;
  double cos = 1.0;
};
RotationAxes AxesForAngle(double degrees);

struct RotationParams {
  engine::NxRect source;       // the part of the bitmap shown (inside it)
  int32_t x = 0, y = 0;        // the origin point in parent coordinates
  int32_t ox = 0, oy = 0;      // the origin point relative to the source's top-left
  double zoom_x = 1.0, zoom_y = 1.0;
  RotationAxes axes;
  bool mirror = false;         // the picture is mirrored within the source rectangle
  engine::NxRect box;          // the placement box, parent coordinates
};

// Writes the box's picture into the top-left box-sized part of `image`
// (32-bit, at least as large as the box). `bitmap` is 32-bit and the source
// rectangle lies inside it.
void RenderRotatedImage(const engine::CNxSurface& bitmap, const RotationParams& p, engine::CNxSurface& image);

}  // namespace marl::graphics
