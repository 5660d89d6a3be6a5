// The oracle of the sprite, viewport and plane pixel tests: plain per-pixel
// references written from the formulas of placement, rotation, bush,
// tiling and the drawing loop's pipeline, one destination pixel at a time.
// They share only the per-pixel arithmetic of engine/nx_pixel.h (itself the
// engine's scalar reference) with the code under test.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <random>

#include "engine/nx_pixel.h"
#include "engine/nx_surface.h"

namespace marl::graphics::test {

using engine::CNxSurface;
using engine::NxRect;

inline std::unique_ptr<CNxSurface> NewSurface(int w, int h) {
  auto s = std::make_unique<CNxSurface>(32);
  s->Create(w, h);
  return s;
}

// Alpha 0, 255 or in between, a third each.
inline uint32_t RandomPixel(std::mt19937& rng) {
  const uint32_t p = rng();
  switch (rng() % 3) {
    case 0: return p & 0x00FFFFFFu;
    case 1: return p | 0xFF000000u;
    default: return p;
  }
}

inline std::unique_ptr<CNxSurface> RandomSurface(int w, int h, std::mt19937& rng) {
  auto s = NewSurface(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) s->Row32(y)[x] = RandomPixel(rng);
  }
  return s;
}

// Opaque pixels that differ from each other: p(x, y) names its position.
inline std::unique_ptr<CNxSurface> NumberedSurface(int w, int h) {
  auto s = NewSurface(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) s->Row32(y)[x] = 0xFF000000u | static_cast<uint32_t>(y << 12 | x);
  }
  return s;
}

inline void CopyInto(CNxSurface& to, const CNxSurface& from) {
  for (int y = 0; y < from.GetHeight(); ++y) {
    for (int x = 0; x < from.GetWidth(); ++x) to.Row32(y)[x] = from.Row32(y)[x];
  }
}

// "" when equal (under the mask), else the first difference.
inline std::string Diff(const CNxSurface& a, const CNxSurface& b, uint32_t mask = 0xFFFFFFFFu) {
  for (int y = 0; y < a.GetHeight(); ++y) {
    for (int x = 0; x < a.GetWidth(); ++x) {
      const uint32_t pa = a.Row32(y)[x] & mask, pb = b.Row32(y)[x] & mask;
      if (pa != pb) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "pixel (%d, %d): %08x, expected %08x", x, y, pa, pb);
        return buf;
      }
    }
  }
  return {};
}

// What one draw of the drawing loop does to one destination pixel.
struct RefEffects {
  uint32_t opacity = 255;
  uint32_t blend = 0;
  int32_t gray = 0;
  int32_t red = 0, green = 0, blue = 0;
  uint32_t color = 0;  // the colour actually used (alpha 0: none)
};

inline uint32_t RefPixel(uint32_t dst, uint32_t src, const RefEffects& e, uint32_t opacity) {
  using namespace engine;
  const uint32_t a = NxMul(opacity, src >> 24);
  uint32_t p = src;
  if (e.gray > 0) p = NxGrayPixel(p, static_cast<uint32_t>(std::min(e.gray, 255)));
  if (e.red != 0 || e.green != 0 || e.blue != 0) {
    const int32_t shift[3] = {e.blue, e.green, e.red};
    uint8_t add[4] = {0, 0, 0, 0}, sub[4] = {0, 0, 0, 0};
    for (int i = 0; i < 3; ++i) {
      add[i] = static_cast<uint8_t>(std::clamp(shift[i], 0, 255));
      sub[i] = static_cast<uint8_t>(std::clamp(-shift[i], 0, 255));
    }
    p = NxTonePixel(p, add, sub);
  }
  if ((e.color >> 24) > 0) p = NxColorPixel(p, e.color);
  return NxBlendPixel(e.blend, dst, p, a);
}

// A sprite as the tests describe it.
struct SpriteSpec {
  NxRect src{};
  int32_t x = 0, y = 0, ox = 0, oy = 0;
  double zoom_x = 1.0, zoom_y = 1.0, angle = 0.0;
  bool mirror = false;
  int32_t bush = 0;
  uint32_t opacity = 255, blend = 0;
  int32_t red = 0, green = 0, blue = 0, gray = 0;
  uint32_t color = 0;
  uint32_t flash = 0;  // current flash colour
};

// The sine and cosine of the turn: −angle in radians, exact for quarter
// turns (the formula's sin(−π) is 1.2e−16, not 0).
inline void RefAxes(double angle, double& sn, double& c) {
  const double d = angle * -2 * std::numbers::pi / 360;
  sn = std::sin(d);
  c = std::cos(d);
  if (std::fmod(angle, 90.0) == 0.0) {
    sn = std::round(sn);
    c = std::round(c);
    if (sn == 0.0) sn = 0.0;  // no negative zero
    if (c == 0.0) c = 0.0;
  }
}

// Placement box (parent coordinates, before any viewport scroll); false
// when the sprite is not drawn.
inline bool RefBox(const SpriteSpec& s, NxRect& box) {
  const double w = s.src.right - s.src.left, h = s.src.bottom - s.src.top;
  double l, t, r, b;
  if (s.angle == 0.0) {
    l = std::trunc(s.x - s.ox * s.zoom_x);
    t = std::trunc(s.y - s.oy * s.zoom_y);
    r = std::trunc(w * s.zoom_x + l);
    b = std::trunc(h * s.zoom_y + t);
  } else {
    double sn, c;
    RefAxes(s.angle, sn, c);
    l = t = 1e300;
    r = b = -1e300;
    for (double u : {-static_cast<double>(s.ox), w - s.ox}) {
      for (double v : {-static_cast<double>(s.oy), h - s.oy}) {
        const double X = std::floor(s.x + c * s.zoom_x * u - sn * s.zoom_y * v + 0.5);
        const double Y = std::floor(s.y + sn * s.zoom_x * u + c * s.zoom_y * v + 0.5);
        l = std::min(l, X), r = std::max(r, X), t = std::min(t, Y), b = std::max(b, Y);
      }
    }
  }
  if (!(std::fabs(l) < 1e8 && std::fabs(t) < 1e8 && std::fabs(r) < 1e8 && std::fabs(b) < 1e8)) return false;
  box = {static_cast<int32_t>(l), static_cast<int32_t>(t), static_cast<int32_t>(r), static_cast<int32_t>(b)};
  return box.right > box.left && box.bottom > box.top;
}

// The rotated picture: image pixel (j, i) samples the source at the point
// that maps to the centre of box pixel (left + j, top + i), stepping along
// the row by (c / zx, −s / zy).
inline std::unique_ptr<CNxSurface> RefRotatedImage(const CNxSurface& bmp, const SpriteSpec& s, const NxRect& box) {
  const int W = box.right - box.left, H = box.bottom - box.top;
  auto img = NewSurface(W, H);
  double sn, c;
  RefAxes(s.angle, sn, c);
  const double L = s.src.left, T = s.src.top, R = s.src.right, B = s.src.bottom;
  for (int i = 0; i < H; ++i) {
    const double dx = box.left + 0.5 - s.x, dy = box.top + i + 0.5 - s.y;
    double sx = L + s.ox + (c * dx + sn * dy) / s.zoom_x;
    double sy = T + s.oy + (c * dy - sn * dx) / s.zoom_y;
    double stepx = c / s.zoom_x;
    if (s.mirror) sx = L + R - sx, stepx = -stepx;
    for (int j = 0; j < W; ++j) {
      const bool inside = sx >= L && sx < R && sy >= T && sy < B;
      img->Row32(i)[j] = inside ? bmp.Row32(static_cast<int>(sy))[static_cast<int>(sx)] : 0;
      sx += stepx;
      sy += -sn / s.zoom_y;
    }
  }
  return img;
}

// Destination pixel i of an unclipped stretch of `source` extent into
// `dest` extent samples floor(i × step) with the 32.32 step.
inline int32_t StretchIndex(int64_t i, int64_t source, int64_t dest) {
  const uint64_t step = (static_cast<uint64_t>(source) << 32) / static_cast<uint64_t>(dest);
  return static_cast<int32_t>((static_cast<uint64_t>(i) * step) >> 32);
}

// Draws the sprite into `target` whose pixel (0, 0) is parent coordinate
// (-origin_x, -origin_y) shifted by the viewport scroll, limited to `clip`
// (target coordinates).
inline void RefDrawSprite(CNxSurface& target, const CNxSurface& bmp, const SpriteSpec& s, int origin_x, int origin_y,
                          const NxRect& clip, int scroll_x = 0, int scroll_y = 0) {
  NxRect box;
  if (!RefBox(s, box)) return;
  RefEffects e;
  e.blend = s.blend;
  e.gray = s.gray, e.red = s.red, e.green = s.green, e.blue = s.blue;
  e.color = ((s.flash >> 24) >= (s.color >> 24) && (s.flash >> 24) > 0) ? s.flash : s.color;
  const int64_t W = box.right - box.left, H = box.bottom - box.top;

  std::unique_ptr<CNxSurface> image;
  NxRect src = s.src;
  const CNxSurface* from = &bmp;
  bool mirror = s.mirror;
  if (s.angle != 0.0) {
    const double w = s.src.right - s.src.left, h = s.src.bottom - s.src.top;
    if (std::fabs(w * s.zoom_x) > 2048 || std::fabs(h * s.zoom_y) > 2048) return;
    image = RefRotatedImage(bmp, s, box);
    from = image.get();
    src = {0, 0, static_cast<int32_t>(W), static_cast<int32_t>(H)};
    mirror = false;
  }
  // The bush: rows from band_top on show the source rows from split on at
  // half opacity.
  int64_t band_top = H;
  int64_t split = src.bottom;
  uint32_t opacity = s.opacity;
  if (s.bush > 0 && s.bush >= H) {
    opacity >>= 1;
  } else if (s.bush > 0) {
    band_top = H - s.bush;
    split = src.bottom - int64_t{src.bottom - src.top} * s.bush / H;
  }
  const int64_t sw = src.right - src.left;
  for (int64_t i = 0; i < H; ++i) {
    const bool band = i >= band_top;
    const int64_t part_h = band ? H - band_top : band_top;
    const int64_t part_i = band ? i - band_top : i;
    const int64_t part_top = band ? split : src.top;
    const int64_t part_sh = band ? src.bottom - split : split - src.top;
    if (part_sh <= 0) continue;
    const int32_t sy = static_cast<int32_t>(part_top + StretchIndex(part_i, part_sh, part_h));
    const int64_t ty = box.top + i - scroll_y + origin_y;
    if (ty < clip.top || ty >= clip.bottom) continue;
    for (int64_t j = 0; j < W; ++j) {
      const int64_t tx = box.left + j - scroll_x + origin_x;
      if (tx < clip.left || tx >= clip.right) continue;
      const int32_t ix = StretchIndex(j, sw, W);
      const int32_t sx = mirror ? src.right - 1 - ix : src.left + ix;
      if (sx < 0 || sy < 0 || sx >= from->GetWidth() || sy >= from->GetHeight()) continue;
      uint32_t& d = target.Row32(static_cast<int>(ty))[tx];
      d = RefPixel(d, from->Row32(sy)[sx], e, band ? s.opacity >> 1 : opacity);
    }
  }
}

}  // namespace marl::graphics::test
