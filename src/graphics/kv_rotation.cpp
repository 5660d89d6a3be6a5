// Rendering the rotated picture of a sprite.
#include "graphics/kv_rotation.h"

#include <cmath>
#include <numbers>

namespace marl::graphics {

RotationAxes AxesForAngle(double degrees) {
  // fmod is exact, so this recognises every multiple of 90 a double can hold.
  if (std::isfinite(degrees) && std::fmod(degrees, 90.0) == 0.0) {
    // Quarter turns counterclockwise: −90° · k in radians.
    const double quarters = std::fmod(degrees / 90.0, 4.0);
    const int k = static_cast<int>(quarters < 0 ? quarters + 4 : quarters);
    static constexpr RotationAxes kQuarter[4] = {{0.0, 1.0}, {-1.0, 0.0}, {0.0, -1.0}, {1.0, 0.0}};
    return kQuarter[k & 3];
  }
  const double d = degrees * (-2.0 * std::numbers::pi) / 360.0;
  return {std::sin(d), std::cos(d)};
}

void RenderRotatedImage(const engine::CNxSurface& bitmap, const RotationParams& p, engine::CNxSurface& image) {
  const double s = p.axes.sin, c = p.axes.cos;
  const double left = p.source.left, top = p.source.top;
  const double right = p.source.right, bottom = p.source.bottom;
  const int width = p.box.right - p.box.left;
  const int height = p.box.bottom - p.box.top;
  // Per image column the source point moves by (c / zx, −s / zy); per row
  // it is computed afresh from the screen offset of the row's first pixel
  // centre, so errors do not build up from row to row.
  const double step_x = p.mirror ? -c / p.zoom_x : c / p.zoom_x;
  const double step_y = -s / p.zoom_y;
  const double dx = p.box.left + 0.5 - p.x;
  for (int i = 0; i < height; ++i) {
    const double dy = p.box.top + i + 0.5 - p.y;
    double sx = (left + p.ox) + (c * dx + s * dy) / p.zoom_x;
    double sy = (top + p.oy) + (c * dy - s * dx) / p.zoom_y;
    // Mirroring reflects the picture within the source rectangle.
    if (p.mirror) sx = (left + right) - sx;
    uint32_t* out = image.Row32(i);
    for (int j = 0; j < width; ++j) {
      // Written so that NaN (a zero zoom) counts as outside.
      if (sx >= left && sx < right && sy >= top && sy < bottom) {
        out[j] = bitmap.Row32(static_cast<int>(sy))[static_cast<int>(sx)];
      } else {
        out[j] = 0;
      }
      sx += step_x;
      sy += step_y;
    }
  }
}

}  // namespace marl::graphics
