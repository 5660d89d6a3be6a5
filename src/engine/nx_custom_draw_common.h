// Helpers shared by the files that implement the fixed drawing operations:
// the clipping of an operation's rectangle pair and the frame of a surface.
#pragma once

#include "engine/nx_clip.h"
#include "engine/nx_surface.h"

namespace marl::engine::NxDrawLocal {

inline NxClipFrame FrameOf(const CNxSurface* s) {
  return NxClipFrame{s->GetClipRect(), s->GetOriginX(), s->GetOriginY()};
}

// The clipped pair of a fixed operation.
struct NxFixedClip {
  NxRect d, s;
  bool stretched = false;
  NxStretchStep step;
};

// Clips an equal-size pair against the source surface and the destination's
// clip. False: nothing to draw.
inline bool NxClipFixedSame(const CNxSurface* dst, const NxRect& dr, const CNxSurface* src, const NxRect& sr,
                            NxFixedClip& out) {
  out.d = dr;
  out.s = sr;
  out.stretched = false;
  return NxClipSameSize(out.d, out.s, src->GetBounds(), FrameOf(dst));
}

// Clips a pair of any sizes. With `smooth` the fixed operations' own
// reduction applies: the high edges of the source rectangle and the right and
// bottom of the bounds move in by one, so the second sample always exists.
inline bool NxClipFixed(const CNxSurface* dst, const NxRect& dr, const CNxSurface* src, const NxRect& sr,
                        bool smooth, NxFixedClip& out) {
  if (NxSameSize(dr, sr)) return NxClipFixedSame(dst, dr, src, sr, out);
  out.d = dr;
  out.s = sr;
  out.stretched = true;
  NxRect bounds = src->GetBounds();
  if (smooth) {
    if (out.s.right < out.s.left) --out.s.left; else --out.s.right;
    if (out.s.bottom < out.s.top) --out.s.top; else --out.s.bottom;
    --bounds.right;
    --bounds.bottom;
  }
  return NxClipStretch(out.d, out.s, bounds, FrameOf(dst), out.step);
}

}  // namespace marl::engine::NxDrawLocal
