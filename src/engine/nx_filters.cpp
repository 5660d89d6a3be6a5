// The in-place style filters of CNxCustomDraw32 (gray, invert, linear, hue)
// and the integer HLS conversions of the hue filter. Each filter reads the
// source rectangle and writes the destination rectangle (already clipped by
// CNxSurface::Filter); B, G and R become mix(s, g(s), F(opacity)) and the
// source alpha is written unchanged.
#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// One pixel of a filter: B, G, R = mix(s, g(s), f), alpha from the source.
template <class G>
uint32_t FilterPixel(uint32_t p, G& g, int f) {
  const uint32_t q = g(p);
  uint32_t result = p & 0xFF000000u;
  for (int c = 0; c < 3; ++c) {
    result |= static_cast<uint32_t>(NxMix(NxChannel(p, c), NxChannel(q, c), f)) << (8 * c);
  }
  return result;
}

// Applies g to every pixel. row(in, out, n, f), when given, does as many
// pixels of a row as it can faster and returns how many; the rest are done
// one by one.
template <class G, class Row>
bool ApplyFilter(CNxSurface* dst, const NxRect& d, const CNxSurface* src, const NxRect& s, const NxFilter& filter,
                 G g, Row row) {
  // The source is read as 32-bit pixels; anything else cannot be filtered.
  if (src->GetBitCount() != 32 || NxWidth(d) != NxWidth(s) || NxHeight(d) != NxHeight(s)) return false;
  const int f = static_cast<int>(NxF(FilterOpacity(filter)));
  for (int32_t y = 0; y < NxHeight(d); ++y) {
    const uint32_t* in = src->Row32(s.top + y) + s.left;
    uint32_t* out = dst->Row32(d.top + y) + d.left;
    for (int32_t i = row(in, out, NxWidth(d), f); i < NxWidth(d); ++i) out[i] = FilterPixel(in[i], g, f);
  }
  return true;
}

template <class G>
bool ApplyFilter(CNxSurface* dst, const NxRect& d, const CNxSurface* src, const NxRect& s, const NxFilter& filter,
                 G g) {
  return ApplyFilter(dst, d, src, s, filter, g, [](const uint32_t*, uint32_t*, int32_t, int) { return 0; });
}

#if defined(__SSE2__)
// The linear filter on the 16-bit channels of two pixels: the product kept
// to 16 bits (mullo) and shifted down by 7, the signed saturated sum with
// the shift, clamped to a byte, then mixed with the pixel by f: the 32-bit
// product (q − d) × f, floored by 256, is put together from its high and
// low halves (it lies within ±255).
inline __m128i LinearTwoPixels(__m128i d, __m128i mul, __m128i add, __m128i f) {
  __m128i q = _mm_srli_epi16(_mm_mullo_epi16(d, mul), 7);
  q = _mm_adds_epi16(q, add);
  q = _mm_min_epi16(_mm_max_epi16(q, _mm_setzero_si128()), _mm_set1_epi16(255));
  const __m128i diff = _mm_sub_epi16(q, d);
  const __m128i lo = _mm_mullo_epi16(diff, f);
  const __m128i hi = _mm_mulhi_epi16(diff, f);
  return _mm_add_epi16(d, _mm_or_si128(_mm_slli_epi16(hi, 8), _mm_srli_epi16(lo, 8)));
}

// Four pixels at a time; the source alpha is kept.
int32_t LinearRowSse2(const uint32_t* in, uint32_t* out, int32_t n, const NxFilterLinear& lin, int f) {
  const __m128i mul = _mm_setr_epi16(static_cast<int16_t>(lin.mul[0]), static_cast<int16_t>(lin.mul[1]),
                                     static_cast<int16_t>(lin.mul[2]), 0, static_cast<int16_t>(lin.mul[0]),
                                     static_cast<int16_t>(lin.mul[1]), static_cast<int16_t>(lin.mul[2]), 0);
  const __m128i add = _mm_setr_epi16(lin.add[0], lin.add[1], lin.add[2], 0, lin.add[0], lin.add[1], lin.add[2], 0);
  const __m128i factor = _mm_set1_epi16(static_cast<int16_t>(f));
  const __m128i alpha = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
  const __m128i zero = _mm_setzero_si128();
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    const __m128i lo = LinearTwoPixels(_mm_unpacklo_epi8(p, zero), mul, add, factor);
    const __m128i hi = LinearTwoPixels(_mm_unpackhi_epi8(p, zero), mul, add, factor);
    const __m128i r = _mm_packus_epi16(lo, hi);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm_or_si128(_mm_andnot_si128(alpha, r), _mm_and_si128(alpha, p)));
  }
  return i;
}
#endif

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
  auto g = [&lin](uint32_t p) {
    uint32_t q = 0;
    for (int c = 0; c < 3; ++c) {
      // The product is kept to 16 bits, shifted down by 7 (128 is x1), and
      // the signed 16-bit sum (saturated) is clamped to a byte.
      const int scaled = static_cast<int>(((NxChannel(p, c) * lin.mul[c]) & 0xFFFFu) >> 7);
      const int sum = std::clamp(scaled + lin.add[c], -32768, 32767);
      q |= static_cast<uint32_t>(std::clamp(sum, 0, 255)) << (8 * c);
    }
    return q;
  };
#if defined(__SSE2__)
  // A viewport's tone runs this over its whole area every frame it is drawn.
  return ApplyFilter(dst, dr, src, sr, f, g, [&lin](const uint32_t* in, uint32_t* out, int32_t n, int factor) {
    return LinearRowSse2(in, out, n, lin, factor);
  });
#else
  return ApplyFilter(dst, dr, src, sr, f, g);
#endif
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
