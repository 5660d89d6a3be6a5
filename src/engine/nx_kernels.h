// Span kernels: the building blocks every drawing path is composed of.
//
// A kernel works on one short run of pixels (part of a row). Blend kernels
// combine a span of prepared source pixels into the destination; stage
// kernels (gray, tone, colour) prepare source pixels; the rest fill, copy,
// merge through a write mask and sample. There is one table of kernels per
// instruction-set level. The scalar table is written straight from the
// formulas of nx_pixel.h; the SSE2 and AVX2 tables replace entries with vector
// code that must give the same bits, and keep the scalar entry wherever a
// vector version would not pay.
#pragma once

#include <cstddef>
#include <cstdint>

namespace marl::engine::NxDrawLocal {

enum class NxSimdLevel : int { kScalar = 0, kSse2 = 1, kAvx2 = 2 };

// The level in use: the best the processor has, unless MARL_SIMD (scalar,
// sse2 or avx2) asks for a lower one. Chosen once, on first use.
NxSimdLevel NxGetSimdLevel();
// Forces a level for the whole process (tests run every path this way); a
// level the processor lacks is lowered to the best available. Returns the
// level now in use.
NxSimdLevel NxSetSimdLevel(NxSimdLevel level);
bool NxCpuHasAvx2();
const char* NxSimdLevelName(NxSimdLevel level);
// The level a value of MARL_SIMD asks for: "scalar", "sse2" or "avx2"; none
// or anything else means the best level `best`. Never above `best`.
NxSimdLevel NxSimdLevelFromName(const char* name, NxSimdLevel best);

// Everything a kernel may need besides its pixel pointers.
struct NxSpanParams {
  uint32_t opacity = 255;  // 0..255
  uint32_t color = 0;      // colour of the colour stage (its alpha is the weight)
  uint8_t toneAdd[4] = {0, 0, 0, 0};  // B, G, R, A
  uint8_t toneSub[4] = {0, 0, 0, 0};
  uint32_t gray = 0;
  // The stages may leave pixels of source alpha 0 as they are: set when the
  // blend that follows weighs pixels by their source alpha and does not
  // composite over the destination alpha, so such pixels change nothing.
  bool skipClear = false;
};

// How a blend kernel finds the effective alpha of each pixel.
enum NxAlphaMode : int {
  kNxAlphaConst = 0,      // a = opacity
  kNxAlphaSource = 1,     // a = mul[opacity][source alpha], factor F(a)
  kNxAlphaSourceCut = 2,  // the same with the cut factor F3(a)
  kNxAlphaModes = 3,
};
// Blend kernel slots: the blend types 0..6, then the destination-alpha
// composite (normal blend only).
constexpr int kNxBlendDestAlpha = 7;
constexpr int kNxBlendSlots = 8;

using NxBlendFn = void (*)(uint32_t* dst, const uint32_t* src, int n, const NxSpanParams& p);
// The same blend over `h` rows of `n` pixels, each row `dstStep` and
// `srcStep` bytes after the one before (either may be negative): one call
// for a whole rectangle, where the rows of small pictures would each pay
// for a call and the set-up of the constants.
using NxBlendRowsFn = void (*)(uint8_t* dst, ptrdiff_t dstStep, const uint8_t* src, ptrdiff_t srcStep, int n,
                               int h, const NxSpanParams& p);
// Stages read `in` and write `out`; the two may be the same span.
using NxStageFn = void (*)(uint32_t* out, const uint32_t* in, int n, const NxSpanParams& p);

struct NxKernels {
  NxBlendFn blend[kNxAlphaModes][kNxBlendSlots];
  NxStageFn gray;
  NxStageFn tone;
  NxStageFn color;
  // The stages and the blend in one pass over the span, for the sprite
  // paths of the specialised loop: indexed by the stage set (bit 0 gray,
  // bit 1 tone, bit 2 colour; entry 0 unused), the alpha mode (constant or
  // source) and the blend type 0..2. The source is read unchanged. Null
  // where a table has none: the stages then run as passes of their own.
  NxBlendFn fused[8][2][3];
  // The rows form of the source-alpha blends of types 0..2 (stage set 0:
  // blend[kNxAlphaSource][type]; else fused[set][kNxAlphaSource][type]).
  // Null where a table has none: the rows are then blended one by one.
  NxBlendRowsFn sourceRows[8][3];
  void (*fill)(uint32_t* dst, int n, uint32_t value);
  // dst = (src AND mask) OR (dst AND NOT mask)
  void (*maskMerge)(uint32_t* dst, const uint32_t* src, int n, uint32_t mask);
  // out[i] = row[index[i]]
  void (*gather)(uint32_t* out, const uint32_t* row, const int32_t* index, int n);
  // Smooth sampling is done in two passes, which is exact because every
  // channel is interpolated on its own with the same mix. smoothRow
  // interpolates each pair (row[column[i]], row[column[i] + dx]) with weight
  // weight[i]; with `fill` a clear texel first takes the colour of its
  // visible partner (else black), and clear[i] is set to all ones when both
  // texels were clear. smoothMix interpolates top[i] and bottom[i] with one
  // weight; with `fill` a pair that was wholly clear takes the colours of
  // the other one (alpha 0).
  void (*smoothRow)(uint32_t* out, uint32_t* clear, const uint32_t* row, const int32_t* column,
                    const uint8_t* weight, int dx, int n, bool fill);
  void (*smoothMix)(uint32_t* out, const uint32_t* top, const uint32_t* bottom, const uint32_t* topClear,
                    const uint32_t* bottomClear, int n, uint32_t weight, bool fill);
};

const NxKernels& NxScalarKernels();
const NxKernels& NxSse2Kernels();
const NxKernels& NxAvx2Kernels();
// The table of the current level.
const NxKernels& NxGetKernels();

}  // namespace marl::engine::NxDrawLocal
