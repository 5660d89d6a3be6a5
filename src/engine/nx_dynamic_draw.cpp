// CNxDynamicDraw32: the setup of a dynamic draw and the cached pipeline.
#include "engine/nx_dynamic_draw.h"

#include <algorithm>

#include "engine/nx_custom_draw.h"
#include "engine/nx_surface.h"

namespace marl::engine::NxDrawLocal {

bool CNxDynamicDraw::Blt(CNxSurface*, const NxRect&, CNxSurface*, const NxRect&, const NxBlt&) { return false; }

NxSetupResult NxPrepareDynamic(const CNxSurface* dst, const NxRect& dr, const CNxSurface* src, const NxRect& sr,
                               const NxBlt& b, NxDynamicSetup& out) {
  if (src == nullptr || src->GetBitCount() != 32) return NxSetupResult::kFail;
  uint32_t opacity;
  if (!NxResolveOpacity(b, opacity)) return NxSetupResult::kFail;
  uint32_t flags = b.flags;
  if ((flags & NXBLEND_MASK) == 7) return NxSetupResult::kFail;  // no such blend type
  if (opacity == 0) return NxSetupResult::kNothing;

  NxRect d = dr, s = sr;
  NxRect bounds = src->GetBounds();
  const bool mirrored = sr.right < sr.left;
  const bool flipped = sr.bottom < sr.top;
  const NxClipFrame frame{dst->GetClipRect(), dst->GetOriginX(), dst->GetOriginY()};
  out.stretched = !NxSameSize(dr, sr);
  if (out.stretched) {
    if ((flags & NXBLT_SMOOTH) && NxSmoothApplies(dr, sr)) {
      // Make sure the second sample of every pixel exists: the rectangle's
      // high edge moves in by one, and the bound on the side the second
      // sample lies on moves in by one.
      if (mirrored) { --s.left; bounds.left = 1; } else { --s.right; --bounds.right; }
      if (flipped) { --s.top; bounds.top = 1; } else { --s.bottom; --bounds.bottom; }
    } else {
      flags &= ~NXBLT_SMOOTH;
    }
    if (!NxClipStretch(d, s, bounds, frame, out.step)) return NxSetupResult::kNothing;
  } else {
    flags &= ~NXBLT_SMOOTH;
    if (!NxClipSameSize(d, s, bounds, frame)) return NxSetupResult::kNothing;
  }
  if ((flags & NXBLEND_MASK) != 0) flags &= ~NXBLT_DESTALPHA;
  out.flags = flags;
  out.opacity = opacity;
  out.mirrored = mirrored;
  out.flipped = flipped;
  out.d = d;
  out.s = s;
  return NxSetupResult::kDraw;
}

NxSpanParams NxDynamicParams(const NxBlt& b, uint32_t opacity) {
  NxSpanParams p;
  p.opacity = opacity;
  p.color = b.color;
  p.gray = std::min<uint32_t>(b.gray, 255);
  for (int i = 0; i < 4; ++i) {
    p.toneAdd[i] = static_cast<uint8_t>(std::clamp<int>(b.tone[i], 0, 255));
    p.toneSub[i] = static_cast<uint8_t>(std::clamp<int>(b.tone[4 + i], 0, 255));
  }
  return p;
}

namespace {

// The loop for one cache key.
NxPipeline BuildLoop(uint32_t flags, bool stretched, bool mirrored) {
  const NxKernels& k = NxGetKernels();
  NxPipeline pl;
  if (!stretched) {
    pl.sampler = NxSampler::kSameSize;
  } else if (flags & NXBLT_SMOOTH) {
    pl.sampler = (flags & NXBLT_SRCALPHA) ? NxSampler::kSmoothFill : NxSampler::kSmoothCols;
  } else {
    pl.sampler = NxSampler::kNearest;
  }
  pl.mirrored = mirrored;
  pl.writeMask = (flags & NXBLT_WRITEMASK) != 0;
  const int mode = (flags & NXBLT_SRCALPHA) ? kNxAlphaSource : kNxAlphaConst;
  const int slot = (flags & NXBLT_DESTALPHA) ? kNxBlendDestAlpha : static_cast<int>(flags & NXBLEND_MASK);
  const int stageSet =
      ((flags & NXBLT_GRAY) ? 1 : 0) | ((flags & NXBLT_TONE) ? 2 : 0) | ((flags & NXBLT_COLOR) ? 4 : 0);
  // The sprite blends run their stages inside the blend loop where the
  // level has such a loop.
  if (stageSet != 0 && slot <= 2 && k.fused[stageSet][mode][slot] != nullptr) {
    pl.blend = k.fused[stageSet][mode][slot];
    return pl;
  }
  if (flags & NXBLT_GRAY) pl.stages[pl.stageCount++] = k.gray;
  if (flags & NXBLT_TONE) pl.stages[pl.stageCount++] = k.tone;
  if (flags & NXBLT_COLOR) pl.stages[pl.stageCount++] = k.color;
  pl.blend = k.blend[mode][slot];
  return pl;
}

}  // namespace

bool CNxDynamicDraw32::Blt(CNxSurface* dst, const NxRect& dr, CNxSurface* src, const NxRect& sr, const NxBlt& b) {
  NxDynamicSetup setup;
  switch (NxPrepareDynamic(dst, dr, src, sr, b, setup)) {
    case NxSetupResult::kFail: return false;
    case NxSetupResult::kNothing: return true;
    case NxSetupResult::kDraw: break;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  const int level = static_cast<int>(NxGetSimdLevel());
  if (setup.flags != keyFlags_ || setup.stretched != keyStretched_ || setup.mirrored != keyMirrored_ ||
      level != keyLevel_) {
    loop_ = BuildLoop(setup.flags, setup.stretched, setup.mirrored);
    keyFlags_ = setup.flags;
    keyStretched_ = setup.stretched;
    keyMirrored_ = setup.mirrored;
    keyLevel_ = level;
    ++buildCount_;
  }
  // The per-call words: they are arguments of the loop, not part of its key.
  loop_.flipped = setup.flipped;
  loop_.params = NxDynamicParams(b, setup.opacity);
  loop_.params.skipClear = (setup.flags & (NXBLT_SRCALPHA | NXBLT_DESTALPHA)) == NXBLT_SRCALPHA;
  loop_.mask = b.writeMask;
  NxRunPipeline(dst, setup.d, src, setup.s, setup.stretched ? &setup.step : nullptr, loop_);
  return true;
}

}  // namespace marl::engine::NxDrawLocal
