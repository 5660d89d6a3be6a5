// The clip arithmetic. Each axis is clipped on its own (vertical first), as
// four ordered trims; every trim of one rectangle moves the paired edge of the
// other one so that the pixel pairing of the unclipped draw is kept. All
// intermediate values are 64-bit (128-bit for products with the 32.32 step)
// so that coordinates anywhere in the 32-bit range cannot overflow.
#include "engine/nx_clip.h"

#include <algorithm>

namespace marl::engine {
namespace {

// One axis of a rectangle pair. s0 <= s1 always; `reversed` says that the
// destination start pairs with the source's high end.
struct Axis {
  int64_t d0, d1, s0, s1;
};

void ClipAxisSame(Axis& a, bool reversed, int64_t b0, int64_t b1, int64_t c0, int64_t c1) {
  if (!reversed) {
    if (a.s0 < b0) { a.d0 += b0 - a.s0; a.s0 = b0; }
    if (a.d0 < c0) { a.s0 += c0 - a.d0; a.d0 = c0; }
    if (a.s1 > b1) { a.d1 -= a.s1 - b1; a.s1 = b1; }
    if (a.d1 > c1) { a.s1 -= a.d1 - c1; a.d1 = c1; }
  } else {
    if (a.s1 > b1) { a.d0 += a.s1 - b1; a.s1 = b1; }
    if (a.d0 < c0) { a.s1 -= c0 - a.d0; a.d0 = c0; }
    if (a.s0 < b0) { a.d1 -= b0 - a.s0; a.s0 = b0; }
    if (a.d1 > c1) { a.s0 += a.d1 - c1; a.d1 = c1; }
  }
}

// floor(k * de / se) for non-negative k.
int64_t Scale(int64_t k, int64_t de, int64_t se) {
  return static_cast<int64_t>(static_cast<__int128>(k) * de / se);
}

// The stretch trims; `step` is the 32.32 step of this axis, `fraction`
// receives the start fraction (0 unless the destination start is clipped).
void ClipAxisStretch(Axis& a, bool reversed, int64_t b0, int64_t b1, int64_t c0, int64_t c1,
                     uint64_t step, uint32_t& fraction) {
  const int64_t de = a.d1 - a.d0;
  const int64_t se = a.s1 - a.s0;
  fraction = 0;
  if (!reversed) {
    if (a.s0 < b0) { a.d0 += Scale(b0 - a.s0, de, se); a.s0 = b0; }
    if (a.d0 < c0) {
      unsigned __int128 p = static_cast<unsigned __int128>(c0 - a.d0) * step;
      a.s0 += static_cast<int64_t>(p >> 32);
      fraction = static_cast<uint32_t>(p);
      a.d0 = c0;
    }
    if (a.s1 > b1) { a.d1 -= Scale(a.s1 - b1, de, se) + 1; a.s1 = b1; }
    if (a.d1 > c1) {
      unsigned __int128 p = static_cast<unsigned __int128>(a.d1 - c1) * step;
      a.s1 -= static_cast<int64_t>(p >> 32);
      a.d1 = c1;
    }
  } else {
    if (a.s1 > b1) { a.d0 += Scale(a.s1 - b1, de, se); a.s1 = b1; }
    if (a.d0 < c0) {
      unsigned __int128 p = static_cast<unsigned __int128>(c0 - a.d0) * step;
      a.s1 -= static_cast<int64_t>(p >> 32);
      fraction = static_cast<uint32_t>(p);
      a.d0 = c0;
    }
    if (a.s0 < b0) { a.d1 -= Scale(b0 - a.s0, de, se) + 1; a.s0 = b0; }
    if (a.d1 > c1) {
      unsigned __int128 p = static_cast<unsigned __int128>(a.d1 - c1) * step;
      a.s0 += static_cast<int64_t>(p >> 32);
      a.d1 = c1;
    }
  }
}

Axis MakeAxis(int32_t d0, int32_t d1, int32_t origin, int32_t s0, int32_t s1) {
  Axis a;
  a.d0 = static_cast<int64_t>(d0) + origin;
  a.d1 = static_cast<int64_t>(d1) + origin;
  a.s0 = std::min(s0, s1);
  a.s1 = std::max(s0, s1);
  return a;
}

void Store(const Axis& a, int32_t& d0, int32_t& d1, int32_t& s0, int32_t& s1) {
  d0 = static_cast<int32_t>(a.d0);
  d1 = static_cast<int32_t>(a.d1);
  s0 = static_cast<int32_t>(a.s0);
  s1 = static_cast<int32_t>(a.s1);
}

}  // namespace

bool NxClipFill(NxRect& rect, const NxClipFrame& frame) {
  int64_t top = std::max<int64_t>(static_cast<int64_t>(rect.top) + frame.originY, frame.clip.top);
  int64_t bottom = std::min<int64_t>(static_cast<int64_t>(rect.bottom) + frame.originY, frame.clip.bottom);
  if (bottom <= top) return false;
  int64_t left = std::max<int64_t>(static_cast<int64_t>(rect.left) + frame.originX, frame.clip.left);
  int64_t right = std::min<int64_t>(static_cast<int64_t>(rect.right) + frame.originX, frame.clip.right);
  if (right <= left) return false;
  rect = {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right),
          static_cast<int32_t>(bottom)};
  return true;
}

bool NxClipSameSize(NxRect& dst, NxRect& src, const NxRect& bounds, const NxClipFrame& frame) {
  Axis v = MakeAxis(dst.top, dst.bottom, frame.originY, src.top, src.bottom);
  ClipAxisSame(v, src.bottom < src.top, bounds.top, bounds.bottom, frame.clip.top, frame.clip.bottom);
  if (v.d1 <= v.d0) return false;
  Axis h = MakeAxis(dst.left, dst.right, frame.originX, src.left, src.right);
  ClipAxisSame(h, src.right < src.left, bounds.left, bounds.right, frame.clip.left, frame.clip.right);
  if (h.d1 <= h.d0) return false;
  Store(v, dst.top, dst.bottom, src.top, src.bottom);
  Store(h, dst.left, dst.right, src.left, src.right);
  return true;
}

bool NxClipStretch(NxRect& dst, NxRect& src, const NxRect& bounds, const NxClipFrame& frame,
                   NxStretchStep& step) {
  // A destination of zero or negative extent has nothing to show; a negative
  // one would also turn the unsigned step division into garbage.
  Axis v = MakeAxis(dst.top, dst.bottom, frame.originY, src.top, src.bottom);
  Axis h = MakeAxis(dst.left, dst.right, frame.originX, src.left, src.right);
  if (v.d1 <= v.d0 || h.d1 <= h.d0 || v.s1 == v.s0 || h.s1 == h.s0) return false;
  step.yStep = (static_cast<uint64_t>(v.s1 - v.s0) << 32) / static_cast<uint64_t>(v.d1 - v.d0);
  step.xStep = (static_cast<uint64_t>(h.s1 - h.s0) << 32) / static_cast<uint64_t>(h.d1 - h.d0);
  ClipAxisStretch(v, src.bottom < src.top, bounds.top, bounds.bottom, frame.clip.top, frame.clip.bottom,
                  step.yStep, step.yFraction);
  if (v.d1 <= v.d0) return false;
  ClipAxisStretch(h, src.right < src.left, bounds.left, bounds.right, frame.clip.left, frame.clip.right,
                  step.xStep, step.xFraction);
  if (h.d1 <= h.d0) return false;
  Store(v, dst.top, dst.bottom, src.top, src.bottom);
  Store(h, dst.left, dst.right, src.left, src.right);
  return true;
}

}  // namespace marl::engine
