// The specialised drawing loop of NXBLT_DYNAMIC draws.
//
// Each 32-bit surface owns a CNxDynamicDraw32. A draw computes, per
// destination pixel: sample (same size, nearest or smooth, mirrored), the
// effective alpha, gray, tone, colour, the blend of the blend type or the
// destination-alpha composite, and the plain or masked write. Instead of
// emitting machine code, the object keeps a composed span pipeline (see
// nx_span_pipeline.h) built for a cache key: the flags word, whether the draw
// stretches and whether the source is mirrored (plus the instruction-set
// level). The last few pipelines are kept; one is built only when its key is
// not among them, and only under the object's lock, which is held until the
// draw has finished.
#pragma once

#include <cstdint>
#include <atomic>
#include <mutex>
#include <thread>

#include "engine/nx_clip.h"
#include "engine/nx_span_pipeline.h"
#include "engine/nx_types.h"

namespace marl::engine {
struct NxPiece;
}

namespace marl::engine::NxDrawLocal {

struct NxDynamicSetup;
struct NxPreparedBlt;

// The lock of a dynamic draw. Drawing happens on the game thread, so it is
// never contended in practice, and it is taken once per draw, thousands of
// times a frame: entering is one atomic exchange and leaving one store,
// where a system mutex costs two calls and two atomic operations. Another
// thread that finds it taken waits, yielding.
class NxDrawLock {
 public:
  void lock() {
    while (taken_.exchange(true, std::memory_order_acquire)) {
      while (taken_.load(std::memory_order_relaxed)) std::this_thread::yield();
    }
  }
  bool try_lock() { return !taken_.exchange(true, std::memory_order_acquire); }
  void unlock() { taken_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> taken_{false};
};

class CNxDynamicDraw {
 public:
  virtual ~CNxDynamicDraw() = default;
  // The base draws nothing and fails.
  virtual bool Blt(CNxSurface* dst, const NxRect& dr, CNxSurface* src, const NxRect& sr, const NxBlt& b);
  // The pieces drawn in order as by CNxSurface::BltAt; the base draws each
  // through the surface.
  virtual bool BltPieces(CNxSurface* dst, const NxPiece* pieces, size_t count, const NxBlt& b);
  // A draw set up by CNxSurface::PrepareBlt, clipped by `frame`; the base
  // draws nothing and fails.
  virtual bool BltPrepared(CNxSurface* dst, const NxPreparedBlt& p, const NxClipFrame& frame);
  // Sets the loop of a prepared draw up with it (see NxPreparedBlt::direct).
  virtual void PrepareLoopFor(const CNxSurface* dst, NxPreparedBlt& p);

 protected:
  NxDrawLock lock_;
};

class CNxDynamicDraw32 final : public CNxDynamicDraw {
 public:
  bool Blt(CNxSurface* dst, const NxRect& dr, CNxSurface* src, const NxRect& sr, const NxBlt& b) override;
  // One lock, one parameter set-up and, for same-size pieces without
  // stages or write mask, a direct row loop over the blend kernel.
  bool BltPieces(CNxSurface* dst, const NxPiece* pieces, size_t count, const NxBlt& b) override;
  bool BltPrepared(CNxSurface* dst, const NxPreparedBlt& p, const NxClipFrame& frame) override;
  void PrepareLoopFor(const CNxSurface* dst, NxPreparedBlt& p) override;

  // How many times the loop was (re)built; lets tests observe the cache.
  int BuildCount() const { return buildCount_; }

 private:
  // A built loop with its key and the words its parameters were last
  // worked out from.
  struct CachedLoop {
    uint32_t flags = 0;
    bool stretched = false;
    bool mirrored = false;
    int level = -1;
    NxPipeline loop;
    bool paramsValid = false;
    NxBlt paramsBlt;
    uint32_t paramsOpacity = 0;
  };
  // A frame draws sprites of a few kinds (plain, toned, mirrored) one after
  // the other into the same target: the last few loops are kept.
  static constexpr int kCachedLoops = 4;

  // The loop of the set-up's key, built if it is not among the kept ones,
  // with its per-call words set (under the lock).
  const NxPipeline& PrepareLoop(const NxDynamicSetup& setup, const NxBlt& b);
  // The loop of a clipped set-up over its rows; `sourceRect` is the
  // caller's source rectangle.
  void Run(CNxSurface* dst, CNxSurface* src, const NxRect& sourceRect, const NxDynamicSetup& setup, const NxBlt& b);

  CachedLoop loops_[kCachedLoops];
  int nextSlot_ = 0;
  int buildCount_ = 0;
};

// 8-bit destinations never reach a dynamic draw; its Blt fails.
class CNxDynamicDraw8 final : public CNxDynamicDraw {};

// Everything a dynamic draw decides before its pixel loop: the checks, the
// smoothing decision, the clip and the effective flags.
struct NxDynamicSetup {
  uint32_t flags = 0;     // after dropping smoothing and destination alpha
  uint32_t opacity = 255;
  bool stretched = false;
  bool mirrored = false;
  bool flipped = false;
  NxRect d, s;            // clipped destination (absolute) and ordered source
  NxStretchStep step;
};

enum class NxSetupResult { kFail, kNothing, kDraw };
NxSetupResult NxPrepareDynamic(const CNxSurface* dst, const NxRect& dr, const CNxSurface* src, const NxRect& sr,
                               const NxBlt& b, NxDynamicSetup& out);

// The part of the set-up that does not depend on the destination's origin
// and clip: the checks, the smoothing decision (with the source rectangle
// and bounds it narrows) and the effective flags. NxPrepareDynamic is this
// followed by NxClipPlanned.
struct NxDynamicPlan {
  NxSetupResult result = NxSetupResult::kFail;
  NxDynamicSetup setup;  // d and s unclipped
  NxRect bounds{};       // the readable part of the source
};
void NxPlanDynamic(const NxRect& dr, const CNxSurface* src, const NxRect& sr, const NxBlt& b, NxDynamicPlan& out);
// Clips a planned draw (result kDraw) for `frame` into `out`; false when
// nothing of it remains.
bool NxClipPlanned(const NxDynamicPlan& plan, const NxClipFrame& frame, NxDynamicSetup& out);

// A block transfer into a 32-bit surface checked and set up once, then drawn
// under several origins and clip rectangles (a frame painted strip by strip
// draws each picture once for every strip it meets). See
// CNxSurface::PrepareBlt.
struct NxPreparedBlt {
  NxRect dr{}, sr{};  // as given to PrepareBlt
  CNxSurface* src = nullptr;
  NxBlt blt;
  // Whether `plan` holds the dynamic loop's set-up; otherwise the draw
  // goes through CNxSurface::Blt.
  bool dynamic = false;
  NxRect flippedSr{};  // sr after NXBLT_HFLIP / NXBLT_VFLIP
  NxDynamicPlan plan;
  // A same-size transfer read forwards, drawn by a direct row loop over
  // its blend kernel whatever the clip: the loop is built with the set-up,
  // and a record of it (NxDirectRows) lets each piece be only a clip and
  // the rows.
  bool direct = false;
  NxPipeline loop;
};

// A prepared direct transfer (`NxPreparedBlt::direct`) reduced to what
// drawing a part of it needs, for code that draws it piece by piece: where
// its clipped source rectangle starts and how its rows step, and the loop
// with its parameters. It points into the source's pixels, so it is valid
// as long as they are.
struct NxDirectRows {
  const uint8_t* first = nullptr;  // the source pixel drawn at the rectangle's top left
  ptrdiff_t pitch = 0;             // from one source row to the next (negative bottom-up)
  NxBlendRowsFn blendRows = nullptr;
  NxBlendFn blend = nullptr;
  NxSpanParams params;
};
// `s` is the transfer's source rectangle once clipped.
NxDirectRows NxDirectRowsOf(const NxPreparedBlt& p, const NxRect& s);
// Draws the pixels of `d` (a part of the clipped destination, in `dst`'s
// pixels) as the prepared transfer does, from the source pixels that lie
// `dx` columns and `dy` rows past `r.first`.
void NxRunDirectPiece(CNxSurface* dst, const NxRect& d, const NxDirectRows& r, int dx, int dy);

// The per-call parameters of the pipeline (tone, gray clamped to 0..255 so
// that every path computes in range).
NxSpanParams NxDynamicParams(const NxBlt& b, uint32_t opacity);

// The plain per-pixel version of the same draw, written straight from the
// pipeline's formulas with a test of every flag at every pixel. It is the
// oracle the composed loop is checked against.
bool NxDynamicBltReference(CNxSurface* dst, const NxRect& dr, CNxSurface* src, const NxRect& sr, const NxBlt& b);

}  // namespace marl::engine::NxDrawLocal
