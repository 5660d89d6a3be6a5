// The oracle of the window pixel tests: a window skin the tests paint
// themselves, every piece (and, where tiling or scaling must show, every
// half or quarter of a piece) in a colour of its own, and a plain per-pixel
// description of where each piece must appear in a window of a given size.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/nx_surface.h"
#include "sprite_reference.h"

namespace marl::graphics::test {

// Opaque colours, one per piece of the test skin.
enum SkinColor : uint32_t {
  kBgTopLeft = 0xFF102030u,
  kBgTopRight = 0xFF203010u,
  kBgBottomLeft = 0xFF301020u,
  kBgBottomRight = 0xFF405060u,
  kFrameTL = 0xFFA00000u,
  kFrameTR = 0xFF00A000u,
  kFrameBL = 0xFF0000A0u,
  kFrameBR = 0xFFA0A000u,
  kFrameTop1 = 0xFFB01010u,
  kFrameTop2 = 0xFFB02020u,
  kFrameBottom1 = 0xFF10B010u,
  kFrameBottom2 = 0xFF20B020u,
  kFrameLeft1 = 0xFF1010B0u,
  kFrameLeft2 = 0xFF2020B0u,
  kFrameRight1 = 0xFFB0B010u,
  kFrameRight2 = 0xFFB0B020u,
  kArrowUp = 0xFFFF0001u,
  kArrowLeft = 0xFFFF0002u,
  kArrowRight = 0xFFFF0003u,
  kArrowDown = 0xFFFF0004u,
  kCursorTL = 0xFF00FF01u,
  kCursorTR = 0xFF00FF02u,
  kCursorBL = 0xFF00FF03u,
  kCursorBR = 0xFF00FF04u,
  kCursorTop1 = 0xFF00FF11u,
  kCursorTop2 = 0xFF00FF12u,
  kCursorBottom1 = 0xFF00FF21u,
  kCursorBottom2 = 0xFF00FF22u,
  kCursorLeft1 = 0xFF00FF31u,
  kCursorLeft2 = 0xFF00FF32u,
  kCursorRight1 = 0xFF00FF41u,
  kCursorRight2 = 0xFF00FF42u,
  kCursorCentre1 = 0xFF00FF51u,
  kCursorCentre2 = 0xFF00FF52u,
  kPause0 = 0xFF0101FFu,
  kPause1 = 0xFF0202FFu,
  kPause2 = 0xFF0303FFu,
  kPause3 = 0xFF0404FFu,
};

struct SkinPiece {
  NxRect rect;
  uint32_t color;
};

// Where the colours lie in the 192 × 128 skin. Pieces that are tiled or
// scaled are split in halves (quarters for the background) so that the
// direction of repetition shows.
inline constexpr SkinPiece kSkinPieces[] = {
    {{0, 0, 64, 64}, kBgTopLeft},           {{64, 0, 128, 64}, kBgTopRight},
    {{0, 64, 64, 128}, kBgBottomLeft},      {{64, 64, 128, 128}, kBgBottomRight},
    {{128, 0, 144, 16}, kFrameTL},          {{176, 0, 192, 16}, kFrameTR},
    {{128, 48, 144, 64}, kFrameBL},         {{176, 48, 192, 64}, kFrameBR},
    {{144, 0, 160, 16}, kFrameTop1},        {{160, 0, 176, 16}, kFrameTop2},
    {{144, 48, 160, 64}, kFrameBottom1},    {{160, 48, 176, 64}, kFrameBottom2},
    {{128, 16, 144, 32}, kFrameLeft1},      {{128, 32, 144, 48}, kFrameLeft2},
    {{176, 16, 192, 32}, kFrameRight1},     {{176, 32, 192, 48}, kFrameRight2},
    {{152, 16, 168, 24}, kArrowUp},         {{144, 24, 152, 40}, kArrowLeft},
    {{168, 24, 176, 40}, kArrowRight},      {{152, 40, 168, 48}, kArrowDown},
    {{128, 64, 130, 66}, kCursorTL},        {{158, 64, 160, 66}, kCursorTR},
    {{128, 94, 130, 96}, kCursorBL},        {{158, 94, 160, 96}, kCursorBR},
    {{130, 64, 144, 66}, kCursorTop1},      {{144, 64, 158, 66}, kCursorTop2},
    {{130, 94, 144, 96}, kCursorBottom1},   {{144, 94, 158, 96}, kCursorBottom2},
    {{128, 66, 130, 80}, kCursorLeft1},     {{128, 80, 130, 94}, kCursorLeft2},
    {{158, 66, 160, 80}, kCursorRight1},    {{158, 80, 160, 94}, kCursorRight2},
    {{130, 66, 144, 94}, kCursorCentre1},   {{144, 66, 158, 94}, kCursorCentre2},
    {{160, 64, 176, 80}, kPause0},          {{176, 64, 192, 80}, kPause1},
    {{160, 80, 176, 96}, kPause2},          {{176, 80, 192, 96}, kPause3},
};

// The skin: every piece filled with its colour, the rest transparent. A
// smaller skin keeps what fits.
inline std::unique_ptr<CNxSurface> TestSkin(int width = 192, int height = 128) {
  auto skin = NewSurface(width, height);
  for (const SkinPiece& p : kSkinPieces) {
    for (int y = p.rect.top; y < p.rect.bottom && y < height; ++y) {
      for (int x = p.rect.left; x < p.rect.right && x < width; ++x) skin->Row32(y)[x] = p.color;
    }
  }
  return skin;
}

// Which half of a scaled two-colour piece destination pixel i of `dest`
// pixels shows: 0 or 1, or -1 near the seam where smoothing mixes the two.
// `smooth` scaling samples within the source reduced by one pixel.
inline int ScaledHalf(int64_t i, int64_t source, int64_t dest, bool smooth) {
  if (dest == source) return i < source / 2 ? 0 : 1;
  if (!smooth || source / 2 >= dest) {
    return StretchIndex(i, source, dest) < source / 2 ? 0 : 1;
  }
  const int32_t at = StretchIndex(i, source - 1, dest);
  if (at + 1 < source / 2) return 0;
  if (at >= source / 2) return 1;
  return -1;
}

// A window as the tests set it up.
struct WindowSpec {
  int w = 0, h = 0;
  bool stretch = true;
  const CNxSurface* contents = nullptr;
  int ox = 0, oy = 0;
  NxRect cursor{};  // edges
  bool pause = false;
};

// The colour the window shows at window pixel (x, y) with every opacity
// 255, blink 0 and the pause sign (if any) in its first frame after it has
// fully faded in; 0 where the window shows nothing, and false when the
// pixel lies on a smoothed seam and is not checked.
inline bool WindowPixel(const WindowSpec& s, int x, int y, uint32_t* out) {
  uint32_t c = 0;
  const int w = s.w, h = s.h;
  if (w <= 0 || h <= 0 || x < 0 || y < 0 || x >= w || y >= h) {
    *out = 0;
    return true;
  }
  // The background, inset 2 pixels.
  if (x >= 2 && y >= 2 && x < w - 2 && y < h - 2) {
    int hx, hy;
    if (s.stretch) {
      hx = ScaledHalf(x - 2, 128, w - 4, true);
      hy = ScaledHalf(y - 2, 128, h - 4, true);
    } else {
      hx = (x - 2) % 128 < 64 ? 0 : 1;
      hy = (y - 2) % 128 < 64 ? 0 : 1;
    }
    const bool covered_by_frame = x < 16 || y < 16 || x >= w - 16 || y >= h - 16;
    if ((hx < 0 || hy < 0) && !covered_by_frame) return false;
    if (hx >= 0 && hy >= 0) {
      const uint32_t quarter[2][2] = {{kBgTopLeft, kBgTopRight}, {kBgBottomLeft, kBgBottomRight}};
      c = quarter[hy][hx];
    }
  }
  // The frame: edges tiled from 8 pixels in (top, bottom, left, right),
  // then the corners; later pieces cover earlier ones.
  if (y < 16 && x >= 8 && x < w - 8) c = (x - 8) % 32 < 16 ? kFrameTop1 : kFrameTop2;
  if (y >= h - 16 && x >= 8 && x < w - 8) c = (x - 8) % 32 < 16 ? kFrameBottom1 : kFrameBottom2;
  if (x < 16 && y >= 8 && y < h - 8) c = (y - 8) % 32 < 16 ? kFrameLeft1 : kFrameLeft2;
  if (x >= w - 16 && y >= 8 && y < h - 8) c = (y - 8) % 32 < 16 ? kFrameRight1 : kFrameRight2;
  if (x < 16 && y < 16) c = kFrameTL;
  if (x >= w - 16 && y < 16) c = kFrameTR;
  if (x < 16 && y >= h - 16) c = kFrameBL;
  if (x >= w - 16 && y >= h - 16) c = kFrameBR;

  // The cursor, at (left + 16, top + 16).
  const int cw = s.cursor.right - s.cursor.left, ch = s.cursor.bottom - s.cursor.top;
  const int u = x - s.cursor.left - 16, v = y - s.cursor.top - 16;
  if (cw > 0 && ch > 0 && u >= 0 && v >= 0 && u < cw && v < ch) {
    uint32_t k = 0;
    bool known = true;
    if (u >= 2 && v >= 2 && u < cw - 2 && v < ch - 2) {
      const int half = ScaledHalf(u - 2, 28, cw - 4, true);
      known = half >= 0;
      k = half == 0 ? kCursorCentre1 : kCursorCentre2;
    }
    if (v < 2 && u >= 2 && u < cw - 2) k = ScaledHalf(u - 2, 28, cw - 4, false) == 0 ? kCursorTop1 : kCursorTop2;
    if (v >= ch - 2 && u >= 2 && u < cw - 2) {
      k = ScaledHalf(u - 2, 28, cw - 4, false) == 0 ? kCursorBottom1 : kCursorBottom2;
    }
    if (u < 2 && v >= 2 && v < ch - 2) k = ScaledHalf(v - 2, 28, ch - 4, false) == 0 ? kCursorLeft1 : kCursorLeft2;
    if (u >= cw - 2 && v >= 2 && v < ch - 2) {
      k = ScaledHalf(v - 2, 28, ch - 4, false) == 0 ? kCursorRight1 : kCursorRight2;
    }
    if (u < 2 && v < 2) k = kCursorTL;
    if (u >= cw - 2 && v < 2) k = kCursorTR;
    if (u < 2 && v >= ch - 2) k = kCursorBL;
    if (u >= cw - 2 && v >= ch - 2) k = kCursorBR;
    const bool inside_centre = u >= 2 && v >= 2 && u < cw - 2 && v < ch - 2;
    if (inside_centre && !known) return false;
    if (k != 0) c = k;
  }

  if (s.contents != nullptr) {
    // The arrows, where the contents leave more to see.
    const int cwid = s.contents->GetWidth(), chei = s.contents->GetHeight();
    struct Arrow {
      int ax, ay, aw, ah;
      bool shown;
      uint32_t color;
    };
    const Arrow arrows[4] = {
        {w / 2 - 8, h - 12, 16, 8, s.oy < chei - h + 32, kArrowDown},
        {4, h / 2 - 8, 8, 16, s.ox > 0, kArrowLeft},
        {w - 12, h / 2 - 8, 8, 16, s.ox < cwid - w + 32, kArrowRight},
        {w / 2 - 8, 4, 16, 8, s.oy > 0, kArrowUp},
    };
    for (const Arrow& a : arrows) {
      if (a.shown && x >= a.ax && y >= a.ay && x < a.ax + a.aw && y < a.ay + a.ah) c = a.color;
    }
  }
  if (s.pause && x >= w / 2 - 8 && x < w / 2 + 8 && y >= h - 16) c = kPause0;
  // The contents above everything else of the window.
  if (s.contents != nullptr && x >= 16 && y >= 16 && x < w - 16 && y < h - 16) {
    const int sx = x - 16 + s.ox, sy = y - 16 + s.oy;
    if (sx >= 0 && sy >= 0 && sx < s.contents->GetWidth() && sy < s.contents->GetHeight()) {
      c = s.contents->Row32(sy)[sx];
    }
  }
  *out = c;
  return true;
}

}  // namespace marl::graphics::test
