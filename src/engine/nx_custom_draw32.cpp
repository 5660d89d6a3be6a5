// CNxCustomDraw32: the fixed operations into 32-bit destinations (copies,
// opacity and alpha draws, the destination-alpha variants, masks, fills and
// coverage-mask colour draws). Rule transitions and blurs are in
// nx_rule_blur.cpp, the filters in nx_filters.cpp.
//
// Every pixel loop goes through the span pipeline, so the same kernels (and
// their vector versions) serve these operations and the dynamic loop. Except
// for the same-size CopyBlt, these operations read the clipped source
// rectangle forwards even when it was given mirrored or flipped.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/nx_custom_draw.h"
#include "engine/nx_custom_draw_common.h"
#include "engine/nx_pixel.h"
#include "engine/nx_span_pipeline.h"

namespace marl::engine::NxDrawLocal {

bool NxResolveOpacity(const NxBlt& b, uint32_t& opacity) {
  opacity = (b.flags & NXBLT_OPACITY) ? b.opacity : 255;
  return opacity <= 255;
}

CNxCustomDraw32& CNxCustomDraw32::Instance() {
  static CNxCustomDraw32 instance;
  return instance;
}

namespace {

uint32_t BlendType(const NxBlt& b) { return b.flags & NXBLEND_MASK; }

void Run(CNxSurface* dst, const NxFixedClip& c, const CNxSurface* src, const NxPipeline& pl) {
  NxRunPipeline(dst, c.d, src, c.s, c.stretched ? &c.step : nullptr, pl);
}

// Pipeline of a blend with the given alpha mode and slot.
NxPipeline BlendPipeline(int mode, int slot, uint32_t opacity) {
  NxPipeline pl;
  pl.blend = NxGetKernels().blend[mode][slot];
  pl.params.opacity = opacity;
  return pl;
}

// Fills each row of the clipped rectangle through `row`.
template <class RowFn>
bool ForEachFillRow(CNxSurface* dst, const NxRect& dr, RowFn row) {
  NxRect r = dr;
  if (!NxClipFill(r, FrameOf(dst))) return true;
  for (int32_t y = r.top; y < r.bottom; ++y) row(dst->Row32(y) + r.left, NxWidth(r));
  return true;
}

// A row of the solid colour, the source of the blended fills.
const uint32_t* SolidRow(uint32_t color, int n) {
  thread_local std::vector<uint32_t> row;
  if (row.size() < static_cast<size_t>(n)) row.resize(static_cast<size_t>(n));
  NxGetKernels().fill(row.data(), n, color);
  return row.data();
}

// Coverage draws: the colour with the mask byte as its alpha, so that a
// source-alpha kernel with opacity ca computes a = mul[ca][m].
bool CoverageDraw(CNxSurface* dst, const NxRect& dr, CNxSurface* src, const NxRect& sr, uint32_t color, int slot,
                  uint32_t opacity) {
  NxFixedClip c;
  if (!NxClipFixedSame(dst, dr, src, sr, c)) return true;
  const NxBlendFn blend = NxGetKernels().blend[kNxAlphaSource][slot];
  NxSpanParams p;
  p.opacity = opacity;
  const int w = NxWidth(c.d);
  thread_local std::vector<uint32_t> row;
  if (row.size() < static_cast<size_t>(w)) row.resize(static_cast<size_t>(w));
  const uint32_t rgb = color & 0x00FFFFFFu;
  for (int32_t y = 0; y < NxHeight(c.d); ++y) {
    const uint8_t* m = src->Row(c.s.top + y) + c.s.left;
    for (int i = 0; i < w; ++i) row[i] = rgb | (static_cast<uint32_t>(m[i]) << 24);
    blend(dst->Row32(c.d.top + y) + c.d.left, row.data(), w, p);
  }
  return true;
}

// Copies the rows as one block when they are whole rows stored back to back
// in both surfaces with the same orientation (a full-surface copy between
// surfaces of one size). Returns false when the rows are not contiguous.
bool CopyWholeBlock(CNxSurface* dst, const NxRect& d, const CNxSurface* src, const NxRect& s) {
  const size_t rowBytes = 4 * static_cast<size_t>(NxWidth(d));
  if (dst->GetPitch() != src->GetPitch() || dst->GetStride() != rowBytes || src->GetStride() != rowBytes) {
    return false;
  }
  const int32_t h = NxHeight(d);
  const bool down = dst->GetPitch() > 0;
  const uint8_t* from = src->Row(down ? s.top : s.bottom - 1);
  uint8_t* to = dst->Row(down ? d.top : d.bottom - 1);
  std::memcpy(to, from, rowBytes * static_cast<size_t>(h));
  return true;
}

}  // namespace

bool CNxCustomDraw32::CopyBlt(CNxSurface* dst, NxDstRect dr, CNxSurface* src, const NxRect& sr, const NxBlt& b) {
  if (src->GetBitCount() != 32 && src->GetBitCount() != 8) return false;
  const bool smooth = (b.flags & NXBLT_SMOOTH) && src->GetBitCount() == 32 && !NxSameSize(dr, sr) &&
                      NxSmoothApplies(dr, sr);
  NxFixedClip c;
  if (!NxClipFixed(dst, dr, src, sr, smooth, c)) return true;
  const bool mirrored = sr.right < sr.left, flipped = sr.bottom < sr.top;
  if (!c.stretched && !mirrored && !flipped && src->GetBitCount() == 32 && src != dst &&
      CopyWholeBlock(dst, c.d, src, c.s)) {
    return true;
  }
  NxPipeline pl;  // no blend: pixels are stored whole
  if (c.stretched) {
    pl.sampler = smooth ? NxSampler::kSmoothRows : NxSampler::kNearest;
  } else {
    pl.mirrored = mirrored;
    pl.flipped = flipped;
  }
  Run(dst, c, src, pl);
  return true;
}

bool CNxCustomDraw32::OpacityBlt(CNxSurface* dst, NxDstRect dr, CNxSurface* src, const NxRect& sr,
                                 const NxBlt& b) {
  uint32_t opacity;
  if (!NxResolveOpacity(b, opacity)) return false;
  if (opacity == 0) return true;
  const uint32_t type = BlendType(b);
  if (type == 7) return false;
  if (opacity == 255 && type == 0 && !(b.flags & NXBLT_FORCEBLEND)) return CopyBlt(dst, dr, src, sr, b);
  const int bits = src->GetBitCount();
  if (bits != 32 && bits != 8) return false;
  const bool same = NxSameSize(dr, sr);
  if ((!same || bits == 8) && type != 0) return false;
  const bool smooth = !same && bits == 32 && (b.flags & NXBLT_SMOOTH) && NxSmoothApplies(dr, sr);
  NxFixedClip c;
  if (!NxClipFixed(dst, dr, src, sr, smooth, c)) return true;
  NxPipeline pl = BlendPipeline(kNxAlphaConst, static_cast<int>(type), opacity);
  if (c.stretched) pl.sampler = smooth ? NxSampler::kSmoothRows : NxSampler::kNearest;
  Run(dst, c, src, pl);
  return true;
}

bool CNxCustomDraw32::AlphaBlt(CNxSurface* dst, NxDstRect dr, CNxSurface* src, const NxRect& sr, const NxBlt& b) {
  if (src->GetBitCount() != 32) return OpacityBlt(dst, dr, src, sr, b);
  uint32_t opacity;
  if (!NxResolveOpacity(b, opacity)) return false;
  if (opacity == 0) return true;
  const uint32_t type = BlendType(b);
  if (type == 7) return false;
  const bool same = NxSameSize(dr, sr);
  if (!same && type != 0) return false;
  const bool smooth = !same && (b.flags & NXBLT_SMOOTH) && NxSmoothApplies(dr, sr);
  const bool cut = smooth && (b.flags & NXBLT_SMOOTHCUT);
  NxFixedClip c;
  if (!NxClipFixed(dst, dr, src, sr, smooth, c)) return true;
  NxPipeline pl = BlendPipeline(cut ? kNxAlphaSourceCut : kNxAlphaSource, static_cast<int>(type), opacity);
  if (c.stretched) {
    pl.sampler = !smooth ? NxSampler::kNearest : cut ? NxSampler::kSmoothRows : NxSampler::kSmoothFill;
  }
  Run(dst, c, src, pl);
  return true;
}

namespace {

bool ToAlpha(CNxSurface* dst, const NxRect& dr, CNxSurface* src, const NxRect& sr, const NxBlt& b, int mode) {
  if (src->GetBitCount() != 32 || BlendType(b) != 0 || !NxSameSize(dr, sr)) return false;
  uint32_t opacity;
  if (!NxResolveOpacity(b, opacity)) return false;
  if (opacity == 0) return true;
  NxFixedClip c;
  if (!NxClipFixedSame(dst, dr, src, sr, c)) return true;
  Run(dst, c, src, BlendPipeline(mode, kNxBlendDestAlpha, opacity));
  return true;
}

}  // namespace

bool CNxCustomDraw32::OpacityBltToAlpha(CNxSurface* dst, NxDstRect dr, CNxSurface* src, const NxRect& sr,
                                        const NxBlt& b) {
  return ToAlpha(dst, dr, src, sr, b, kNxAlphaConst);
}

bool CNxCustomDraw32::AlphaBltToAlpha(CNxSurface* dst, NxDstRect dr, CNxSurface* src, const NxRect& sr,
                                      const NxBlt& b) {
  return ToAlpha(dst, dr, src, sr, b, kNxAlphaSource);
}

bool CNxCustomDraw32::MaskBlt(CNxSurface* dst, NxDstRect dr, CNxSurface* src, const NxRect& sr, const NxBlt& b) {
  const int bits = src->GetBitCount();
  if (!NxSameSize(dr, sr) || (bits != 32 && bits != 8)) return false;
  NxFixedClip c;
  if (!NxClipFixedSame(dst, dr, src, sr, c)) return true;
  if (bits == 32) {
    NxPipeline pl;
    pl.writeMask = true;
    pl.mask = b.writeMask;
    Run(dst, c, src, pl);
    return true;
  }
  // An 8-bit source is a coverage mask: each byte is replicated into all
  // four channels, so the write mask picks the channel it lands in.
  const uint32_t m = b.writeMask;
  for (int32_t y = 0; y < NxHeight(c.d); ++y) {
    const uint8_t* in = src->Row(c.s.top + y) + c.s.left;
    uint32_t* out = dst->Row32(c.d.top + y) + c.d.left;
    for (int32_t i = 0; i < NxWidth(c.d); ++i) out[i] = ((in[i] * 0x01010101u) & m) | (out[i] & ~m);
  }
  return true;
}

bool CNxCustomDraw32::FillRect(CNxSurface* dst, NxDstRect dr, CNxSurface*, const NxRect&, const NxBlt& b) {
  const auto fill = NxGetKernels().fill;
  NxRect r = dr;
  if (!NxClipFill(r, FrameOf(dst))) return true;
  const int32_t width = NxWidth(r);
  if (r.left == 0 && width == dst->GetWidth() && dst->GetStride() == 4 * static_cast<size_t>(width)) {
    // Whole rows without padding lie back to back in memory (upwards for a
    // bottom-up surface): they are filled as one span, in pieces whose
    // pixel count fits an int.
    const int32_t rowsPerPiece = std::max<int32_t>(1, (1 << 28) / width);
    for (int32_t top = r.top; top < r.bottom; top += rowsPerPiece) {
      const int32_t bottom = top + std::min(rowsPerPiece, r.bottom - top);
      uint32_t* first = dst->GetPitch() > 0 ? dst->Row32(top) : dst->Row32(bottom - 1);
      fill(first, width * (bottom - top), b.color);
    }
    return true;
  }
  for (int32_t y = r.top; y < r.bottom; ++y) fill(dst->Row32(y) + r.left, width, b.color);
  return true;
}

bool CNxCustomDraw32::MaskFillRect(CNxSurface* dst, NxDstRect dr, CNxSurface* src, const NxRect& sr,
                                   const NxBlt& b) {
  if (b.writeMask == 0xFFFFFFFFu) return FillRect(dst, dr, src, sr, b);
  const uint32_t m = b.writeMask, c = b.color & m;
  return ForEachFillRow(dst, dr, [&](uint32_t* row, int n) {
    for (int i = 0; i < n; ++i) row[i] = c | (row[i] & ~m);
  });
}

bool CNxCustomDraw32::BlendFillRect(CNxSurface* dst, NxDstRect dr, CNxSurface* src, const NxRect& sr,
                                    const NxBlt& b) {
  const uint32_t ca = b.color >> 24, type = BlendType(b);
  if (ca == 0) return true;
  if (type == 7) return false;
  if (ca == 255 && type == 0 && !(b.flags & NXBLT_FORCEBLEND)) return FillRect(dst, dr, src, sr, b);
  const NxBlendFn blend = NxGetKernels().blend[kNxAlphaConst][type];
  NxSpanParams p;
  p.opacity = ca;
  return ForEachFillRow(dst, dr, [&](uint32_t* row, int n) { blend(row, SolidRow(b.color, n), n, p); });
}

bool CNxCustomDraw32::FillRectToAlpha(CNxSurface* dst, NxDstRect dr, CNxSurface*, const NxRect&, const NxBlt& b) {
  if (BlendType(b) != 0) return false;
  const uint32_t ca = b.color >> 24;
  if (ca == 0) return true;
  const NxBlendFn blend = NxGetKernels().blend[kNxAlphaConst][kNxBlendDestAlpha];
  NxSpanParams p;
  p.opacity = ca;
  return ForEachFillRow(dst, dr, [&](uint32_t* row, int n) { blend(row, SolidRow(b.color, n), n, p); });
}

bool CNxCustomDraw32::ColorBlt(CNxSurface* dst, NxDstRect dr, CNxSurface* src, const NxRect& sr, const NxBlt& b) {
  if (src->GetBitCount() != 8 || !NxSameSize(dr, sr)) return false;
  const uint32_t ca = b.color >> 24, type = BlendType(b);
  if (type == 7) return false;
  if (ca == 0) return true;
  return CoverageDraw(dst, dr, src, sr, b.color, static_cast<int>(type), ca);
}

bool CNxCustomDraw32::ColorBltToAlpha(CNxSurface* dst, NxDstRect dr, CNxSurface* src, const NxRect& sr,
                                      const NxBlt& b) {
  if (src->GetBitCount() != 8 || !NxSameSize(dr, sr) || BlendType(b) != 0) return false;
  const uint32_t ca = b.color >> 24;
  if (ca == 0) return true;
  return CoverageDraw(dst, dr, src, sr, b.color, kNxBlendDestAlpha, ca);
}

}  // namespace marl::engine::NxDrawLocal
