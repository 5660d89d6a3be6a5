// The per-pixel oracle of the dynamic draw: one destination pixel at a time,
// every flag tested where the pipeline's formula says, sampling positions
// computed from the stepping record for each pixel. It shares only the setup
// (checks and clipping) and the scalar formulas of nx_pixel.h with the
// composed loop, and tests compare the two.
#include "engine/nx_dynamic_draw.h"
#include "engine/nx_pixel.h"
#include "engine/nx_surface.h"

namespace marl::engine::NxDrawLocal {
namespace {

// Keeps blue, green and red and zeroes alpha, so a texel that lends its colour to a clear
// neighbour stays invisible.
uint32_t ClearColor(uint32_t p) { return p & 0x00FFFFFFu; }

// Transparent-texel fill, then rows first.
uint32_t SmoothWithFill(uint32_t p00, uint32_t p01, uint32_t p10, uint32_t p11, uint32_t fx, uint32_t fy) {
  // Each row pair is fixed first: a clear texel (alpha 0) takes its partner's colour at alpha 0,
  // or becomes 0 when both are clear; e.g. p00 = 0x00123456 and p01 = 0x80FF0000 give p00 =
  // 0x00FF0000.
  uint32_t t[2][2] = {{p00, p01}, {p10, p11}};
  for (auto& row : t) {
    const uint32_t a0 = row[0] >> 24, a1 = row[1] >> 24;
    if (a0 == 0) row[0] = a1 != 0 ? ClearColor(row[1]) : 0;
    if (a1 == 0) row[1] = a0 != 0 ? ClearColor(row[0]) : 0;
  }
  // A row that is still wholly clear was zeroed above; it copies the other row's colours at alpha
  // 0, so the vertical mix blends towards those colours instead of towards zero.
  const bool clear0 = (t[0][0] >> 24) == 0 && (t[0][1] >> 24) == 0;
  const bool clear1 = (t[1][0] >> 24) == 0 && (t[1][1] >> 24) == 0;
  if (clear0 && !clear1) {
    t[0][0] = ClearColor(t[1][0]);
    t[0][1] = ClearColor(t[1][1]);
  } else if (clear1 && !clear0) {
    t[1][0] = ClearColor(t[0][0]);
    t[1][1] = ClearColor(t[0][1]);
  }
  // Horizontal pairs are mixed by fx first and the two results by fy; the path without source
  // alpha mixes columns first.
  return NxLerpPixel(NxLerpPixel(t[0][0], t[0][1], fx), NxLerpPixel(t[1][0], t[1][1], fx), fy);
}

}  // namespace

// Returns false only when setup fails, and true without drawing when setup reports nothing to
// draw.
bool NxDynamicBltReference(CNxSurface* dst, const NxRect& dr, CNxSurface* src, const NxRect& sr, const NxBlt& b) {
  NxDynamicSetup st;
  switch (NxPrepareDynamic(dst, dr, src, sr, b, st)) {
    case NxSetupResult::kFail: return false;
    case NxSetupResult::kNothing: return true;
    case NxSetupResult::kDraw: break;
  }
  const NxSpanParams p = NxDynamicParams(b, st.opacity);
  const uint32_t flags = st.flags;
  const int w = NxWidth(st.d), h = NxHeight(st.d);
  // These point to the second texel of a smooth pair along the direction the source is read, so a
  // mirrored or flipped draw takes its neighbour to the left or above.
  const int dirX = st.mirrored ? -1 : 1, dirY = st.flipped ? -1 : 1;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // 1. Sample.
      uint32_t px;
      if (!st.stretched) {
        // One source pixel per destination pixel; a mirrored draw reads from the right edge
        // inwards, e.g. s.left 10, s.right 20 and x 0 read column 19.
        const int32_t sx = st.mirrored ? st.s.right - 1 - x : st.s.left + x;
        const int32_t sy = st.flipped ? st.s.bottom - 1 - y : st.s.top + y;
        px = src->Row32(sy)[sx];
      } else {
        // Positions are 32.32 fixed point, start plus index times step: xFraction 0x80000000 and
        // xStep 0x180000000 (1.5) give column 0 at x 0 and column 2 at x 1.
        const uint64_t ax = st.step.xFraction + static_cast<uint64_t>(x) * st.step.xStep;
        const uint64_t ay = st.step.yFraction + static_cast<uint64_t>(y) * st.step.yStep;
        const int32_t ix = static_cast<int32_t>(ax >> 32), iy = static_cast<int32_t>(ay >> 32);
        const int32_t sx = st.mirrored ? st.s.right - 1 - ix : st.s.left + ix;
        const int32_t sy = st.flipped ? st.s.bottom - 1 - iy : st.s.top + iy;
        if (!(flags & NXBLT_SMOOTH)) {
          px = src->Row32(sy)[sx];
        } else {
          // The top 8 bits of the fractional part; a fraction of 0x80000000 gives 128.
          const uint32_t fx = static_cast<uint32_t>(ax >> 24) & 0xFF, fy = static_cast<uint32_t>(ay >> 24) & 0xFF;
          const uint32_t p00 = src->Row32(sy)[sx], p01 = src->Row32(sy)[sx + dirX];
          const uint32_t p10 = src->Row32(sy + dirY)[sx], p11 = src->Row32(sy + dirY)[sx + dirX];
          if (flags & NXBLT_SRCALPHA) {
            px = SmoothWithFill(p00, p01, p10, p11, fx, fy);
          } else {
            px = NxLerpPixel(NxLerpPixel(p00, p10, fy), NxLerpPixel(p01, p11, fy), fx);
          }
        }
      }
      // 2. Effective alpha.
      const uint32_t a = (flags & NXBLT_SRCALPHA) ? NxMul(p.opacity, px >> 24) : p.opacity;
      // 3-5. Gray, tone, colour.
      if (flags & NXBLT_GRAY) px = NxGrayPixel(px, p.gray);
      // The effective alpha was taken before the stages, so a tone on the alpha byte changes the
      // pixel handed to the blend but not its weight.
      if (flags & NXBLT_TONE) px = NxTonePixel(px, p.toneAdd, p.toneSub);
      if (flags & NXBLT_COLOR) px = NxColorPixel(px, p.color);
      // 6. Blend or composite.
      uint32_t* out = dst->Row32(st.d.top + y) + st.d.left + x;
      // Destination-alpha compositing takes no blend type; otherwise the blend bits of the flags
      // choose the formula.
      const uint32_t result = (flags & NXBLT_DESTALPHA) ? NxDestAlphaPixel(*out, px, a)
                                                        : NxBlendPixel(flags & NXBLEND_MASK, *out, px, a);
      // 7. Write.
      *out = (flags & NXBLT_WRITEMASK) ? ((result & b.writeMask) | (*out & ~b.writeMask)) : result;
    }
  }
  return true;
}

}  // namespace marl::engine::NxDrawLocal
