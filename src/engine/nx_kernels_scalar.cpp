// The scalar kernel table: one pixel at a time, straight from the formulas of
// nx_pixel.h. It is the reference the vector tables are compared against and
// the fallback where no vector code exists.
#include <algorithm>
#include <cstring>

#include "engine/nx_kernels.h"
#include "engine/nx_pixel.h"

namespace marl::engine::NxDrawLocal {
namespace {

// With kNxAlphaConst the factor is F(opacity) and the source alpha is ignored. Otherwise the
// opacity is first multiplied by the source alpha, e.g. opacity 255 and alpha 128 give (32640 +
// 127) / 255 = 128, so F = 129. The cut mode uses F3, which turns any product of 2 or less into 0.
template <int Mode>
inline int Factor(uint32_t s, const NxSpanParams& p) {
  if (Mode == kNxAlphaConst) return static_cast<int>(NxF(p.opacity));
  uint32_t a = NxMul(p.opacity, s >> 24);
  return static_cast<int>(Mode == kNxAlphaSourceCut ? NxF3(a) : NxF(a));
}

template <int Mode, int Type>
void BlendScalar(uint32_t* dst, const uint32_t* src, int n, const NxSpanParams& p) {
  for (int i = 0; i < n; ++i) {
    // NxBlendPixelF keeps the destination's alpha byte, so only B, G and R of dst change.
    dst[i] = NxBlendPixelF(Type, dst[i], src[i], Factor<Mode>(src[i], p));
  }
}

template <int Mode>
void DestAlphaScalar(uint32_t* dst, const uint32_t* src, int n, const NxSpanParams& p) {
  for (int i = 0; i < n; ++i) {
    // The plain 8-bit alpha is passed, not F of it: NxDestAlphaPixel looks it up in its own tables
    // and applies F afterwards.
    uint32_t a = Mode == kNxAlphaConst ? p.opacity : NxMul(p.opacity, src[i] >> 24);
    dst[i] = NxDestAlphaPixel(dst[i], src[i], a);
  }
}

void GrayScalar(uint32_t* out, const uint32_t* in, int n, const NxSpanParams& p) {
  for (int i = 0; i < n; ++i) out[i] = NxGrayPixel(in[i], p.gray);
}

void ToneScalar(uint32_t* out, const uint32_t* in, int n, const NxSpanParams& p) {
  for (int i = 0; i < n; ++i) out[i] = NxTonePixel(in[i], p.toneAdd, p.toneSub);
}

void ColorScalar(uint32_t* out, const uint32_t* in, int n, const NxSpanParams& p) {
  for (int i = 0; i < n; ++i) out[i] = NxColorPixel(in[i], p.color);
}

void FillScalar(uint32_t* dst, int n, uint32_t value) {
  for (int i = 0; i < n; ++i) dst[i] = value;
}

void MaskMergeScalar(uint32_t* dst, const uint32_t* src, int n, uint32_t mask) {
  // Bits set in mask come from src and the rest stay from dst, e.g. mask 0x00FFFFFF replaces
  // colour and keeps the destination alpha.
  for (int i = 0; i < n; ++i) dst[i] = (src[i] & mask) | (dst[i] & ~mask);
}

void GatherScalar(uint32_t* out, const uint32_t* row, const int32_t* index, int n) {
  // Every index[i] must lie inside row; nothing is checked here.
  for (int i = 0; i < n; ++i) out[i] = row[index[i]];
}

void SmoothRowScalar(uint32_t* out, uint32_t* clear, const uint32_t* row, const int32_t* column,
                     const uint8_t* weight, int dx, int n, bool fill) {
  for (int i = 0; i < n; ++i) {
    // The partner texel is one column to the right, or to the left when dx is -1 (mirrored).
    uint32_t p = row[column[i]], q = row[column[i] + dx];
    if (fill) {
      const bool pClear = (p >> 24) == 0, qClear = (q >> 24) == 0;
      // When one texel of the pair is clear, it takes its partner's colour with alpha 0, so the
      // lerp does not pull towards black. When both are clear, both become 0 and the pair is
      // flagged in clear[i].
      if (pClear) p = qClear ? 0 : (q & 0x00FFFFFFu);
      if (qClear) q = pClear ? 0 : (p & 0x00FFFFFFu);
      clear[i] = pClear && qClear ? 0xFFFFFFFFu : 0;
    }
    out[i] = NxLerpPixel(p, q, weight[i]);
  }
}

void SmoothMixScalar(uint32_t* out, const uint32_t* top, const uint32_t* bottom, const uint32_t* topClear,
                     const uint32_t* bottomClear, int n, uint32_t weight, bool fill) {
  for (int i = 0; i < n; ++i) {
    uint32_t t = top[i], b = bottom[i];
    if (fill) {
      // A clear row borrows the other row's colour only when that row is not clear too. If both
      // are clear, t and b are both already 0 from smoothRow.
      if (topClear[i] && !bottomClear[i]) {
        t = b & 0x00FFFFFFu;
      } else if (bottomClear[i] && !topClear[i]) {
        b = t & 0x00FFFFFFu;
      }
    }
    out[i] = NxLerpPixel(t, b, weight);
  }
}

template <int Mode>
void FillModeRow(NxKernels& k) {
  // Blend types 0 to 6 match the cases of NxBlendChannel.
  k.blend[Mode][0] = BlendScalar<Mode, 0>;
  k.blend[Mode][1] = BlendScalar<Mode, 1>;
  k.blend[Mode][2] = BlendScalar<Mode, 2>;
  k.blend[Mode][3] = BlendScalar<Mode, 3>;
  k.blend[Mode][4] = BlendScalar<Mode, 4>;
  k.blend[Mode][5] = BlendScalar<Mode, 5>;
  k.blend[Mode][6] = BlendScalar<Mode, 6>;
  k.blend[Mode][kNxBlendDestAlpha] = DestAlphaScalar<Mode>;
}

NxKernels MakeScalar() {
  NxKernels k{};
  FillModeRow<kNxAlphaConst>(k);
  FillModeRow<kNxAlphaSource>(k);
  FillModeRow<kNxAlphaSourceCut>(k);
  k.gray = GrayScalar;
  k.tone = ToneScalar;
  k.color = ColorScalar;
  k.fill = FillScalar;
  k.maskMerge = MaskMergeScalar;
  k.gather = GatherScalar;
  k.smoothRow = SmoothRowScalar;
  k.smoothMix = SmoothMixScalar;
  return k;
}

}  // namespace

const NxKernels& NxScalarKernels() {
  // Built once, on first use; C++ static initialisation makes this first call thread-safe.
  static const NxKernels kernels = MakeScalar();
  return kernels;
}

}  // namespace marl::engine::NxDrawLocal
