// Clipping shared by every drawing operation: the fill clip, the same-size
// clip of a source and destination rectangle pair, and the stretch clip with
// its 32.32 fixed-point stepping record.
//
// All three move the destination by the surface origin first and intersect
// it with the clip rectangle (both in absolute surface coordinates). They
// return false when nothing is left to draw.
#pragma once

#include <cstdint>

#include "engine/nx_types.h"

namespace marl::engine {

// Where the destination may be written and where it sits.
struct NxClipFrame {
  NxRect clip;  // absolute, already within the surface
  int32_t originX = 0;
  int32_t originY = 0;
};

// Filled by the stretch clip: per axis the step (source extent * 2^32 /
// destination extent) and the fraction the first clipped pixel starts at.
struct NxStretchStep {
  uint32_t xFraction = 0;
  uint32_t yFraction = 0;
  uint64_t xStep = 0;
  uint64_t yStep = 0;
};

// Moves `rect` by the origin and intersects it with the clip.
bool NxClipFill(NxRect& rect, const NxClipFrame& frame);

// Equal-size pair. `src` may be mirrored (right < left) or flipped (bottom <
// top); it comes back in order, clipped so that the pixel pairing of the
// unclipped draw is kept. `bounds` is the readable part of the source.
bool NxClipSameSize(NxRect& dst, NxRect& src, const NxRect& bounds, const NxClipFrame& frame);

// Different sizes. Same conventions; also fills the stepping record.
bool NxClipStretch(NxRect& dst, NxRect& src, const NxRect& bounds, const NxClipFrame& frame,
                   NxStretchStep& step);

inline int32_t NxWidth(const NxRect& r) { return r.right - r.left; }
inline int32_t NxHeight(const NxRect& r) { return r.bottom - r.top; }
inline int64_t NxAbsWidth(const NxRect& r) {
  int64_t w = static_cast<int64_t>(r.right) - r.left;
  return w < 0 ? -w : w;
}
inline int64_t NxAbsHeight(const NxRect& r) {
  int64_t h = static_cast<int64_t>(r.bottom) - r.top;
  return h < 0 ? -h : h;
}
// Whether the destination and source rectangles have the same size (the
// source's extents taken as absolute values); otherwise a draw stretches.
inline bool NxSameSize(const NxRect& dst, const NxRect& src) {
  return static_cast<int64_t>(dst.right) - dst.left == NxAbsWidth(src) &&
         static_cast<int64_t>(dst.bottom) - dst.top == NxAbsHeight(src);
}

}  // namespace marl::engine
