// The composed span pipeline: the row loop shared by the fixed operations and
// the specialised loop of CNxDynamicDraw32.
//
// A pipeline is chosen once per call (no flag is tested per pixel): a sampler
// producing the source pixels of one destination row (same size, mirrored,
// nearest or smooth stretch, or an 8-bit source looked up in its colour
// table), up to three preparing stages (gray, tone, colour), then either a
// blend kernel or a plain store, written directly or through a write mask.
// Each stage runs as a vector loop over the row, which stays in the first
// level cache.
#pragma once

#include <cstdint>

#include "engine/nx_clip.h"
#include "engine/nx_kernels.h"
#include "engine/nx_types.h"

namespace marl::engine::NxDrawLocal {

enum class NxSampler {
  kSameSize,     // the source pixel at the same offset
  kNearest,      // stretched, the pixel at the integer index
  kSmoothFill,   // stretched, bilinear, transparent texels filled, rows first
  kSmoothRows,   // stretched, bilinear, horizontal interpolation first
  kSmoothCols,   // stretched, bilinear, vertical interpolation first
};

struct NxPipeline {
  NxSampler sampler = NxSampler::kSameSize;
  bool mirrored = false;  // read each source row from its right end leftwards
  bool flipped = false;   // read the source rows from the bottom upwards
  NxStageFn stages[3] = {nullptr, nullptr, nullptr};
  int stageCount = 0;
  NxBlendFn blend = nullptr;  // none: store the source pixels whole
  // The rows form of `blend` where the kernels have one (see NxKernels).
  NxBlendRowsFn blendRows = nullptr;
  bool writeMask = false;
  uint32_t mask = 0xFFFFFFFFu;
  NxSpanParams params;
};

// Runs the pipeline over the clipped destination rectangle `d` (absolute
// surface coordinates) reading the clipped, ordered source rectangle `s`.
// `step` is the stepping record of a stretch (null for equal sizes). The
// source may be 32-bit, or 8-bit (its colour table gives the pixels; only the
// same-size and nearest samplers).
void NxRunPipeline(CNxSurface* dst, const NxRect& d, const CNxSurface* src, const NxRect& s,
                   const NxStretchStep* step, const NxPipeline& pipeline);

// Whether smoothing applies to a stretch from `s` (possibly reversed) to `d`:
// at least 2 x 2 source pixels and neither axis shrunk to half or less.
bool NxSmoothApplies(const NxRect& d, const NxRect& s);

}  // namespace marl::engine::NxDrawLocal
