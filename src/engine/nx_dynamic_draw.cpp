// CNxDynamicDraw32: the setup of a dynamic draw and the cached pipeline.
#include "engine/nx_dynamic_draw.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "engine/nx_custom_draw.h"
#include "engine/nx_surface.h"

namespace marl::engine::NxDrawLocal {

bool CNxDynamicDraw::Blt(CNxSurface*, const NxRect&, CNxSurface*, const NxRect&, const NxBlt&) { return false; }

bool CNxDynamicDraw::BltPieces(CNxSurface* dst, const NxPiece* pieces, size_t count, const NxBlt& b) {
  bool ok = true;
  for (size_t i = 0; i < count; ++i) {
    const NxPiece& p = pieces[i];
    ok = dst->BltAt(p.x, p.y, p.src, &p.sr, &b) && ok;
  }
  return ok;
}

bool CNxDynamicDraw::BltPrepared(CNxSurface*, const NxPreparedBlt&, const NxClipFrame&) { return false; }

void CNxDynamicDraw::PrepareLoopFor(const CNxSurface*, NxPreparedBlt& p) { p.direct = false; }

void NxPlanDynamic(const NxRect& dr, const CNxSurface* src, const NxRect& sr, const NxBlt& b, NxDynamicPlan& out) {
  out.result = NxSetupResult::kFail;
  if (src == nullptr || src->GetBitCount() != 32) return;
  uint32_t opacity;
  if (!NxResolveOpacity(b, opacity)) return;
  uint32_t flags = b.flags;
  if ((flags & NXBLEND_MASK) == 7) return;  // no such blend type
  if (opacity == 0) {
    out.result = NxSetupResult::kNothing;
    return;
  }
  NxDynamicSetup& setup = out.setup;
  NxRect& s = setup.s;
  NxRect& bounds = out.bounds;
  setup.d = dr;
  s = sr;
  bounds = src->GetBounds();
  const bool mirrored = sr.right < sr.left;
  const bool flipped = sr.bottom < sr.top;
  setup.stretched = !NxSameSize(dr, sr);
  if (setup.stretched && (flags & NXBLT_SMOOTH) && NxSmoothApplies(dr, sr)) {
    // Make sure the second sample of every pixel exists: the rectangle's
    // high edge moves in by one, and the bound on the side the second
    // sample lies on moves in by one.
    if (mirrored) { --s.left; bounds.left = 1; } else { --s.right; --bounds.right; }
    if (flipped) { --s.top; bounds.top = 1; } else { --s.bottom; --bounds.bottom; }
  } else {
    flags &= ~NXBLT_SMOOTH;
  }
  if ((flags & NXBLEND_MASK) != 0) flags &= ~NXBLT_DESTALPHA;
  setup.flags = flags;
  setup.opacity = opacity;
  setup.mirrored = mirrored;
  setup.flipped = flipped;
  out.result = NxSetupResult::kDraw;
}

// The clip works on the set-up's own rectangles: clipping copies and copying
// them over afterwards would read each rectangle whole right after its four
// edges were written one by one, which the processor cannot forward from its
// store buffer and waits for.
bool NxClipPlanned(const NxDynamicPlan& plan, const NxClipFrame& frame, NxDynamicSetup& out) {
  out = plan.setup;
  if (out.stretched) return NxClipStretch(out.d, out.s, plan.bounds, frame, out.step);
  return NxClipSameSize(out.d, out.s, plan.bounds, frame);
}

NxSetupResult NxPrepareDynamic(const CNxSurface* dst, const NxRect& dr, const CNxSurface* src, const NxRect& sr,
                               const NxBlt& b, NxDynamicSetup& out) {
  NxDynamicPlan plan;
  NxPlanDynamic(dr, src, sr, b, plan);
  if (plan.result != NxSetupResult::kDraw) return plan.result;
  const NxClipFrame frame{dst->GetClipRect(), dst->GetOriginX(), dst->GetOriginY()};
  return NxClipPlanned(plan, frame, out) ? NxSetupResult::kDraw : NxSetupResult::kNothing;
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
  if (mode == kNxAlphaSource && slot <= 2) pl.blendRows = k.sourceRows[stageSet][slot];
  if (stageSet != 0 && slot <= 2 && k.fused[stageSet][mode][slot] != nullptr) {
    pl.blend = k.fused[stageSet][mode][slot];
    return pl;
  }
  // Without the fused loop the stages run as passes of their own.
  if (stageSet != 0) pl.blendRows = nullptr;
  if (flags & NXBLT_GRAY) pl.stages[pl.stageCount++] = k.gray;
  if (flags & NXBLT_TONE) pl.stages[pl.stageCount++] = k.tone;
  if (flags & NXBLT_COLOR) pl.stages[pl.stageCount++] = k.color;
  pl.blend = k.blend[mode][slot];
  return pl;
}

// Whether the loop can run as a direct row loop over its blend kernel: a
// same-size draw read forwards from another surface, with no stage or
// write mask outside the kernel. The pipeline's same-size sampler hands the
// kernel exactly those source rows.
bool DirectRows(const NxDynamicSetup& setup, const NxPipeline& loop, const CNxSurface* dst, const CNxSurface* src) {
  return !setup.stretched && !setup.mirrored && !setup.flipped && loop.stageCount == 0 && !loop.writeMask &&
         loop.blend != nullptr && src != dst;
}

// The rows are independent of each other; like the pipeline, the loop takes
// them in the order that reads the source forwards through memory (bitmaps
// are stored bottom-up).
// When the clip cut the draw off above the bottom of its source rectangle
// (`sourceBottom`), the screen draws the rest with its next strip: the
// source rows that follow are asked for now, so that they are at hand then.
// A strip draws many small pictures, and the first rows of each are
// otherwise fetched from far memory one picture at a time.
void PrefetchFollowingRows(const CNxSurface* src, const NxRect& sr, int64_t sourceBottom) {
  const int64_t rows = std::min<int64_t>(sourceBottom - sr.bottom, NxHeight(sr));
  if (rows <= 0) return;
  const size_t lastByte = 4 * static_cast<size_t>(NxWidth(sr)) - 1;
  const auto* row = reinterpret_cast<const char*>(src->Row32(sr.bottom) + sr.left);
  const ptrdiff_t pitch = src->GetPitch();
  for (int64_t i = 0; i < rows; ++i) {
    const char* at = row + i * pitch;
    for (size_t offset = 0; offset <= lastByte; offset += 64) __builtin_prefetch(at + offset);
    __builtin_prefetch(at + lastByte);
  }
}

// The row addresses are stepped by the pitches, worked out once: the kernel
// is called through a pointer, after which the surfaces' fields would be
// read again for every row.
// `s` is the first source row's first pixel, `sPitch` the source's row step.
void RunRows(CNxSurface* dst, const NxRect& dr, const uint8_t* s, ptrdiff_t sPitch, NxBlendRowsFn blendRows,
             NxBlendFn blend, const NxSpanParams& params) {
  const int w = NxWidth(dr), h = NxHeight(dr);
  const bool reverse = sPitch < 0;
  const int first = reverse ? h - 1 : 0;
  auto* const d = reinterpret_cast<uint8_t*>(dst->Row32(dr.top + first) + dr.left);
  s += first * sPitch;
  const ptrdiff_t dStep = reverse ? -dst->GetPitch() : dst->GetPitch();
  const ptrdiff_t sStep = reverse ? -sPitch : sPitch;
  if (blendRows != nullptr) {
    blendRows(d, dStep, s, sStep, w, h, params);
    return;
  }
  for (int i = 0; i < h; ++i) {
    blend(reinterpret_cast<uint32_t*>(d + i * dStep), reinterpret_cast<const uint32_t*>(s + i * sStep), w, params);
  }
}

void RunDirectRows(CNxSurface* dst, const CNxSurface* src, const NxRect& dr, const NxRect& sr, const NxPipeline& loop) {
  RunRows(dst, dr, reinterpret_cast<const uint8_t*>(src->Row32(sr.top) + sr.left), src->GetPitch(), loop.blendRows,
          loop.blend, loop.params);
}

}  // namespace

const NxPipeline& CNxDynamicDraw32::PrepareLoop(const NxDynamicSetup& setup, const NxBlt& b) {
  const int level = static_cast<int>(NxGetSimdLevel());
  CachedLoop* c = nullptr;
  for (CachedLoop& k : loops_) {
    if (k.level == level && k.flags == setup.flags && k.stretched == setup.stretched && k.mirrored == setup.mirrored) {
      c = &k;
      break;
    }
  }
  if (c == nullptr) {
    c = &loops_[nextSlot_];
    nextSlot_ = (nextSlot_ + 1) % kCachedLoops;
    c->loop = BuildLoop(setup.flags, setup.stretched, setup.mirrored);
    c->flags = setup.flags;
    c->stretched = setup.stretched;
    c->mirrored = setup.mirrored;
    c->level = level;
    c->paramsValid = false;
    ++buildCount_;
  }
  // The per-call words: they are arguments of the loop, not part of its key.
  // A sprite is drawn once per strip with the same words, so they are
  // worked out again only when they differ from the last draw's.
  NxPipeline& loop = c->loop;
  loop.flipped = setup.flipped;
  loop.mask = b.writeMask;
  const bool skipClear = (setup.flags & (NXBLT_SRCALPHA | NXBLT_DESTALPHA)) == NXBLT_SRCALPHA;
  if (!c->paramsValid || setup.opacity != c->paramsOpacity || skipClear != loop.params.skipClear ||
      b.color != c->paramsBlt.color || b.gray != c->paramsBlt.gray ||
      std::memcmp(b.tone, c->paramsBlt.tone, sizeof b.tone) != 0) {
    loop.params = NxDynamicParams(b, setup.opacity);
    loop.params.skipClear = skipClear;
    c->paramsBlt = b;
    c->paramsOpacity = setup.opacity;
    c->paramsValid = true;
  }
  return loop;
}

void CNxDynamicDraw32::Run(CNxSurface* dst, CNxSurface* src, const NxRect& sourceRect, const NxDynamicSetup& setup,
                           const NxBlt& b) {
  std::lock_guard<NxDrawLock> lock(lock_);
  const NxPipeline& loop = PrepareLoop(setup, b);
  if (DirectRows(setup, loop, dst, src)) {
    RunDirectRows(dst, src, setup.d, setup.s, loop);
    if (sourceRect.top <= sourceRect.bottom) {
      PrefetchFollowingRows(src, setup.s, std::min<int64_t>(sourceRect.bottom, src->GetHeight()));
    }
  } else {
    NxRunPipeline(dst, setup.d, src, setup.s, setup.stretched ? &setup.step : nullptr, loop);
  }
}

bool CNxDynamicDraw32::Blt(CNxSurface* dst, const NxRect& dr, CNxSurface* src, const NxRect& sr, const NxBlt& b) {
  NxDynamicSetup setup;
  switch (NxPrepareDynamic(dst, dr, src, sr, b, setup)) {
    case NxSetupResult::kFail: return false;
    case NxSetupResult::kNothing: return true;
    case NxSetupResult::kDraw: break;
  }
  Run(dst, src, sr, setup, b);
  return true;
}

void CNxDynamicDraw32::PrepareLoopFor(const CNxSurface* dst, NxPreparedBlt& p) {
  p.direct = false;
  if (p.plan.result != NxSetupResult::kDraw) return;
  std::lock_guard<NxDrawLock> lock(lock_);
  p.loop = PrepareLoop(p.plan.setup, p.blt);
  p.direct = DirectRows(p.plan.setup, p.loop, dst, p.src);
}

bool CNxDynamicDraw32::BltPrepared(CNxSurface* dst, const NxPreparedBlt& p, const NxClipFrame& frame) {
  switch (p.plan.result) {
    case NxSetupResult::kFail: return false;
    case NxSetupResult::kNothing: return true;
    case NxSetupResult::kDraw: break;
  }
  // A direct transfer is drawn piece by piece from its record
  // (NxDirectRowsOf) by the code that prepared it; here it takes the
  // general path, which picks the same row loop.
  NxDynamicSetup setup;
  if (NxClipPlanned(p.plan, frame, setup)) Run(dst, p.src, p.flippedSr, setup, p.blt);
  return true;
}

NxDirectRows NxDirectRowsOf(const NxPreparedBlt& p, const NxRect& s) {
  NxDirectRows r;
  r.first = reinterpret_cast<const uint8_t*>(p.src->Row32(s.top) + s.left);
  r.pitch = p.src->GetPitch();
  r.blendRows = p.loop.blendRows;
  r.blend = p.loop.blend;
  r.params = p.loop.params;
  return r;
}

void NxRunDirectPiece(CNxSurface* dst, const NxRect& d, const NxDirectRows& r, int dx, int dy) {
  RunRows(dst, d, r.first + dy * r.pitch + ptrdiff_t{dx} * 4, r.pitch, r.blendRows, r.blend, r.params);
}

namespace {

// A piece ready to draw: its set-up, or none for a piece drawn by the
// surface itself.
struct PreparedPiece {
  const NxPiece* piece;
  CNxSurface* src;
  NxDynamicSetup setup;
};

// Asks for the source rows of a same-size piece ahead of its draw. The
// pieces of a map lie scattered over large pictures, a few rows each, where
// the hardware prefetchers see no pattern to follow.
void PrefetchSource(const PreparedPiece& p) {
  if (p.src == nullptr) return;
  const NxRect& s = p.setup.s;
  const size_t lastByte = 4 * static_cast<size_t>(NxWidth(s)) - 1;
  for (int32_t y = s.top; y < s.bottom; ++y) {
    const auto* row = reinterpret_cast<const char*>(p.src->Row32(y) + s.left);
    __builtin_prefetch(row);
    __builtin_prefetch(row + lastByte);
  }
}

}  // namespace

bool CNxDynamicDraw32::BltPieces(CNxSurface* dst, const NxPiece* pieces, size_t count, const NxBlt& b) {
  bool ok = true;
  // First every piece's checks and clip, then the draws, so that each draw
  // can ask for the source rows of the ones after it.
  thread_local std::vector<PreparedPiece> prepared;
  prepared.clear();
  // The set-up of same-size pieces from 32-bit sources read forwards
  // differs only in the clip: the first one drawn is set up in full, the
  // others take its flags and opacity and are only clipped.
  std::optional<NxDynamicSetup> model;
  const NxClipFrame frame{dst->GetClipRect(), dst->GetOriginX(), dst->GetOriginY()};
  for (size_t i = 0; i < count; ++i) {
    const NxPiece& p = pieces[i];
    if (p.src == nullptr || !p.src->HasPixels() || p.src == dst) {
      // What the surface does first for these (fail, or draw from a copy),
      // it does here too, in its turn.
      prepared.push_back({&p, nullptr, {}});
      continue;
    }
    // The rectangle BltAt gives Blt.
    const NxRect dr{p.x, p.y, static_cast<int32_t>(p.x + NxAbsWidth(p.sr)),
                    static_cast<int32_t>(p.y + NxAbsHeight(p.sr))};
    const bool plain = p.src->GetBitCount() == 32 && p.sr.left <= p.sr.right && p.sr.top <= p.sr.bottom;
    if (plain && model.has_value()) {
      // Everything but the clip is the same as for the model piece.
      NxDynamicSetup setup = *model;
      setup.d = dr;
      setup.s = p.sr;
      if (NxClipSameSize(setup.d, setup.s, p.src->GetBounds(), frame)) prepared.push_back({&p, p.src, setup});
      continue;
    }
    NxDynamicSetup setup;
    switch (NxPrepareDynamic(dst, dr, p.src, p.sr, b, setup)) {
      case NxSetupResult::kFail: ok = false; continue;
      case NxSetupResult::kNothing: continue;
      case NxSetupResult::kDraw: break;
    }
    if (plain) model = setup;
    prepared.push_back({&p, p.src, setup});
  }

  constexpr size_t kAhead = 2;
  for (size_t i = 0; i < std::min(kAhead, prepared.size()); ++i) PrefetchSource(prepared[i]);
  std::unique_lock<NxDrawLock> lock(lock_, std::defer_lock);
  for (size_t i = 0; i < prepared.size(); ++i) {
    if (i + kAhead < prepared.size()) PrefetchSource(prepared[i + kAhead]);
    const PreparedPiece& pp = prepared[i];
    if (pp.src == nullptr) {
      // The surface's own draw takes the lock itself.
      if (lock.owns_lock()) lock.unlock();
      const NxPiece& p = *pp.piece;
      ok = dst->BltAt(p.x, p.y, p.src, &p.sr, &b) && ok;
      continue;
    }
    const NxDynamicSetup& setup = pp.setup;
    if (!lock.owns_lock()) lock.lock();
    const NxPipeline& loop = PrepareLoop(setup, b);
    if (DirectRows(setup, loop, dst, pp.src)) {
      RunDirectRows(dst, pp.src, setup.d, setup.s, loop);
      PrefetchFollowingRows(pp.src, setup.s, std::min<int64_t>(pp.piece->sr.bottom, pp.src->GetHeight()));
    } else {
      NxRunPipeline(dst, setup.d, pp.src, setup.s, setup.stretched ? &setup.step : nullptr, loop);
    }
  }
  return ok;
}

}  // namespace marl::engine::NxDrawLocal
