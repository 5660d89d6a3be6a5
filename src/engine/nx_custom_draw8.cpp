// The drawing-operation interface's default (every operation fails) and
// CNxCustomDraw8, the subset of operations into 8-bit destinations: fills,
// byte copies (same size with mirroring and flipping, nearest or smooth
// stretches), masks and the byte blur (in nx_rule_blur.cpp).
#include <cstring>

#include "engine/nx_custom_draw.h"
#include "engine/nx_custom_draw_common.h"
#include "engine/nx_pixel.h"
#include "engine/nx_span_pipeline.h"

namespace marl::engine::NxDrawLocal {

// Defines each base operation to ignore its arguments and return false. The second macro argument
// is the parameter block type, NxFilter for the four filters.
#define NX_UNSUPPORTED(Op, Block)                                                                        \
  bool CNxCustomDraw::Op(CNxSurface*, NxDstRect, CNxSurface*, const NxRect&, const Block&) { return false; }
NX_UNSUPPORTED(BlurBlt, NxBlt)
NX_UNSUPPORTED(MaskBlt, NxBlt)
NX_UNSUPPORTED(CopyBlt, NxBlt)
NX_UNSUPPORTED(RuleBlt, NxBlt)
NX_UNSUPPORTED(OpacityBlt, NxBlt)
NX_UNSUPPORTED(AlphaBlt, NxBlt)
NX_UNSUPPORTED(OpacityBltToAlpha, NxBlt)
NX_UNSUPPORTED(AlphaBltToAlpha, NxBlt)
NX_UNSUPPORTED(BlurColorBlt, NxBlt)
NX_UNSUPPORTED(MaskFillRect, NxBlt)
NX_UNSUPPORTED(FillRect, NxBlt)
NX_UNSUPPORTED(BlendFillRect, NxBlt)
NX_UNSUPPORTED(ColorBlt, NxBlt)
NX_UNSUPPORTED(FillRectToAlpha, NxBlt)
NX_UNSUPPORTED(ColorBltToAlpha, NxBlt)
NX_UNSUPPORTED(GrayFilter, NxFilter)
NX_UNSUPPORTED(LinearFilter, NxFilter)
NX_UNSUPPORTED(HueFilter, NxFilter)
NX_UNSUPPORTED(InvertFilter, NxFilter)
#undef NX_UNSUPPORTED

CNxCustomDraw8& CNxCustomDraw8::Instance() {
  static CNxCustomDraw8 instance;
  return instance;
}

bool CNxCustomDraw8::FillRect(CNxSurface* dst, NxDstRect dr, CNxSurface*, const NxRect&, const NxBlt& b) {
  NxRect r = dr;
  if (!NxClipFill(r, FrameOf(dst))) return true;
  for (int32_t y = r.top; y < r.bottom; ++y) {
    // Only the low byte of the colour is stored, so 0x80FF2040 fills with 0x40.
    std::memset(dst->Row(y) + r.left, static_cast<int>(b.color & 0xFF), static_cast<size_t>(NxWidth(r)));
  }
  return true;
}

bool CNxCustomDraw8::BlendFillRect(CNxSurface* dst, NxDstRect dr, CNxSurface* src, const NxRect& sr,
                                   const NxBlt& b) {
  const uint32_t ca = b.color >> 24;
  if (ca == 0) return true;
  // Bytes cannot be blended: alpha 0 succeeds without writing, alpha 255 with blend type 0 becomes
  // FillRect, and anything else fails.
  if (ca == 255 && (b.flags & NXBLEND_MASK) == 0) return FillRect(dst, dr, src, sr, b);
  return false;
}

bool CNxCustomDraw8::CopyBlt(CNxSurface* dst, NxDstRect dr, CNxSurface* src, const NxRect& sr, const NxBlt& b) {
  if (src->GetBitCount() != 8) return false;
  const bool stretched = !NxSameSize(dr, sr);
  const bool smooth = stretched && (b.flags & NXBLT_SMOOTH) && NxSmoothApplies(dr, sr);
  NxFixedClip c;
  // With smoothing, NxClipFixed pulls the high source edges and the bounds in by one, so r0[sx +
  // 1] and Row(sy + 1) below stay inside the source.
  if (!NxClipFixed(dst, dr, src, sr, smooth, c)) return true;
  const int32_t w = NxWidth(c.d), h = NxHeight(c.d);
  if (!c.stretched) {
    // The clipped c.s comes back in order, so the caller's rectangle tells the direction: a
    // flipped draw reads rows upwards from c.s.bottom, and a mirrored one reads bytes leftwards
    // from c.s.right.
    const bool mirrored = sr.right < sr.left, flipped = sr.bottom < sr.top;
    for (int32_t y = 0; y < h; ++y) {
      const uint8_t* in = src->Row(flipped ? c.s.bottom - 1 - y : c.s.top + y);
      uint8_t* out = dst->Row(c.d.top + y) + c.d.left;
      if (!mirrored) {
        // memmove, unlike memcpy, allows the bytes of a row to overlap, as they can when src and
        // dst are the same surface.
        std::memmove(out, in + c.s.left, static_cast<size_t>(w));
      } else {
        for (int32_t i = 0; i < w; ++i) out[i] = in[c.s.right - 1 - i];
      }
    }
    return true;
  }
  // These are 32.32 accumulators: the high word is the offset into c.s, and bits 24-31 are the
  // 8-bit weight. A 200-to-100 shrink steps by 2^33, so every second source byte is taken.
  uint64_t accY = c.step.yFraction;
  for (int32_t y = 0; y < h; ++y, accY += c.step.yStep) {
    const int32_t sy = c.s.top + static_cast<int32_t>(accY >> 32);
    const int fy = static_cast<int>((accY >> 24) & 0xFF);
    const uint8_t* r0 = src->Row(sy);
    uint8_t* out = dst->Row(c.d.top + y) + c.d.left;
    uint64_t accX = c.step.xFraction;
    for (int32_t i = 0; i < w; ++i, accX += c.step.xStep) {
      const int32_t sx = c.s.left + static_cast<int32_t>(accX >> 32);
      if (!smooth) {
        out[i] = r0[sx];
      } else {
        // Bilinear on the byte values, horizontally first.
        const int fx = static_cast<int>((accX >> 24) & 0xFF);
        const uint8_t* r1 = src->Row(sy + 1);
        const int top = NxMix(r0[sx], r0[sx + 1], fx), bottom = NxMix(r1[sx], r1[sx + 1], fx);
        out[i] = static_cast<uint8_t>(NxMix(top, bottom, fy));
      }
    }
  }
  return true;
}

bool CNxCustomDraw8::OpacityBlt(CNxSurface* dst, NxDstRect dr, CNxSurface* src, const NxRect& sr,
                                const NxBlt& b) {
  uint32_t opacity;
  if (!NxResolveOpacity(b, opacity)) return false;
  if (opacity == 0) return true;
  // Only a full-opacity, blend type 0, unforced call draws, as CopyBlt; opacity 0 succeeds without
  // writing, and everything else fails.
  if (opacity == 255 && (b.flags & NXBLEND_MASK) == 0 && !(b.flags & NXBLT_FORCEBLEND)) {
    return CopyBlt(dst, dr, src, sr, b);
  }
  return false;
}

bool CNxCustomDraw8::MaskBlt(CNxSurface* dst, NxDstRect dr, CNxSurface* src, const NxRect& sr, const NxBlt& b) {
  if (src->GetBitCount() != 8 || !NxSameSize(dr, sr)) return false;
  NxFixedClip c;
  if (!NxClipFixedSame(dst, dr, src, sr, c)) return true;
  // The top byte of the 32-bit write mask is the byte mask, so 0xF0000000 replaces the high nibble
  // of each byte and keeps the low one.
  const uint8_t m = static_cast<uint8_t>(b.writeMask >> 24);
  for (int32_t y = 0; y < NxHeight(c.d); ++y) {
    const uint8_t* in = src->Row(c.s.top + y) + c.s.left;
    uint8_t* out = dst->Row(c.d.top + y) + c.d.left;
    for (int32_t i = 0; i < NxWidth(c.d); ++i) out[i] = static_cast<uint8_t>((in[i] & m) | (out[i] & ~m));
  }
  return true;
}

}  // namespace marl::engine::NxDrawLocal
