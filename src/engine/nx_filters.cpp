// The in-place style filters of CNxCustomDraw32 (gray, invert, linear, hue)
// and the integer HLS conversions of the hue filter. Each filter reads the
// source rectangle and writes the destination rectangle (already clipped by
// CNxSurface::Filter); B, G and R become mix(s, g(s), F(opacity)) and the
// source alpha is written unchanged.
#include <algorithm>

#include "engine/nx_custom_draw.h"
#include "engine/nx_custom_draw_common.h"
#include "engine/nx_hls.h"
#include "engine/nx_pixel.h"

namespace marl::engine {

NxHls NxRgbToHls(int r, int g, int b) {
  const int mx = std::max({r, g, b}), mn = std::min({r, g, b}), sum = mx + mn;
  NxHls out{0, sum / 2, 0};
  if (mx == mn) return out;
  const int d = mx - mn;
  out.s = out.l < 128 ? d * 255 / sum : d * 255 / (511 - sum);
  // C++ division truncates toward zero, as the hue formula wants.
  if (r == mx) {
    out.h = 360 + (g - b) * 60 / d;
  } else if (g == mx) {
    out.h = 480 + (b - r) * 60 / d;
  } else {
    out.h = 600 + (r - g) * 60 / d;
  }
  if (out.h >= 360) out.h -= 360;
  return out;
}

namespace {

// The channel value for hue position x. The divisions are done as the
// multiplications by 32897 / 2^23 (by 255) and 34953 / 2^21 (by 60) with
// truncation; over the ranges that occur they equal floor division.
int HueChannel(int x, int m1, int m2) {
  const int d = m2 - m1;
  if (x < 60) return m1 + static_cast<int>((static_cast<int64_t>(x) * d * 34953) >> 21);
  if (x < 180) return m2;
  if (x < 240) return m1 + static_cast<int>((static_cast<int64_t>(240 - x) * d * 34953) >> 21);
  return m1;
}

}  // namespace

void NxHlsToRgb(const NxHls& hls, int& r, int& g, int& b) {
  const int64_t l = hls.l, s = hls.s;
  const int m2 = l < 128 ? static_cast<int>((l * (s + 255) * 32897) >> 23)
                         : static_cast<int>(l + s - (((l * s + 127) * 32897) >> 23));
  const int m1 = static_cast<int>(2 * l) - m2;
  const int h = hls.h;
  r = HueChannel(h >= 240 ? h - 240 : h + 120, m1, m2);
  g = HueChannel(h, m1, m2);
  b = HueChannel(h < 120 ? h + 240 : h - 120, m1, m2);
}

namespace NxDrawLocal {
namespace {

uint32_t FilterOpacity(const NxFilter& f) { return (f.flags & NXFILTER_OPACITY) ? f.opacity : 255; }

// Applies g to every pixel: B, G, R = mix(s, g(s), f), alpha from the source.
template <class G>
bool ApplyFilter(CNxSurface* dst, const NxRect& d, const CNxSurface* src, const NxRect& s, const NxFilter& filter,
                 G g) {
  // The source is read as 32-bit pixels; anything else cannot be filtered.
  if (src->GetBitCount() != 32 || NxWidth(d) != NxWidth(s) || NxHeight(d) != NxHeight(s)) return false;
  const int f = static_cast<int>(NxF(FilterOpacity(filter)));
  for (int32_t y = 0; y < NxHeight(d); ++y) {
    const uint32_t* in = src->Row32(s.top + y) + s.left;
    uint32_t* out = dst->Row32(d.top + y) + d.left;
    for (int32_t i = 0; i < NxWidth(d); ++i) {
      const uint32_t p = in[i];
      const uint32_t q = g(p);
      uint32_t result = p & 0xFF000000u;
      for (int c = 0; c < 3; ++c) {
        result |= static_cast<uint32_t>(NxMix(NxChannel(p, c), NxChannel(q, c), f)) << (8 * c);
      }
      out[i] = result;
    }
  }
  return true;
}

}  // namespace

bool CNxCustomDraw32::GrayFilter(CNxSurface* dst, NxDstRect dr, CNxSurface* src, const NxRect& sr,
                                 const NxFilter& f) {
  return ApplyFilter(dst, dr, src, sr, f, [](uint32_t p) { return NxLuma(p) * 0x010101u; });
}

bool CNxCustomDraw32::InvertFilter(CNxSurface* dst, NxDstRect dr, CNxSurface* src, const NxRect& sr,
                                   const NxFilter& f) {
  return ApplyFilter(dst, dr, src, sr, f, [](uint32_t p) { return ~p & 0x00FFFFFFu; });
}

bool CNxCustomDraw32::LinearFilter(CNxSurface* dst, NxDstRect dr, CNxSurface* src, const NxRect& sr,
                                   const NxFilter& f) {
  const NxFilterLinear lin = f.linear;
  return ApplyFilter(dst, dr, src, sr, f, [&lin](uint32_t p) {
    uint32_t q = 0;
    for (int c = 0; c < 3; ++c) {
      // The product is kept to 16 bits, shifted down by 7 (128 is x1), and
      // the signed 16-bit sum (saturated) is clamped to a byte.
      const int scaled = static_cast<int>(((NxChannel(p, c) * lin.mul[c]) & 0xFFFFu) >> 7);
      const int sum = std::clamp(scaled + lin.add[c], -32768, 32767);
      q |= static_cast<uint32_t>(std::clamp(sum, 0, 255)) << (8 * c);
    }
    return q;
  });
}

bool CNxCustomDraw32::HueFilter(CNxSurface* dst, NxDstRect dr, CNxSurface* src, const NxRect& sr,
                                const NxFilter& f) {
  const NxFilterHue hf = f.hue;
  const int hue = hf.hue < 0 ? hf.hue + 360 : hf.hue;  // documented range -360..359
  return ApplyFilter(dst, dr, src, sr, f, [&](uint32_t p) {
    NxHls hls = NxRgbToHls(static_cast<int>(NxChannel(p, 2)), static_cast<int>(NxChannel(p, 1)),
                           static_cast<int>(NxChannel(p, 0)));
    if (hf.colorize) {
      hls.h = hue;
    } else {
      hls.h += hue;
      if (hls.h > 359) hls.h -= 360;
    }
    hls.l = static_cast<int>(std::clamp<int64_t>(int64_t{hls.l} + hf.lightness, 0, 255));
    hls.s = static_cast<int>(std::clamp<int64_t>(int64_t{hls.s} + hf.saturation, 0, 255));
    int r, g, b;
    NxHlsToRgb(hls, r, g, b);
    // Out-of-range hues (outside -360..359) can give channels outside a
    // byte; they are kept to the low byte, as a packed store would.
    return NxPack(static_cast<uint32_t>(b) & 0xFF, static_cast<uint32_t>(g) & 0xFF,
                  static_cast<uint32_t>(r) & 0xFF, 0);
  });
}

}  // namespace NxDrawLocal
}  // namespace marl::engine
