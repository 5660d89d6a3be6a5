// Text measuring and drawing of the bitmap surface.
#include "graphics/kv_surface.h"

#include <algorithm>
#include <array>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/nx_context.h"
#include "engine/nx_kernels.h"
#include "engine/nx_pixel.h"
#include "engine/nx_tables.h"
#include "graphics/kv_font.h"

namespace marl::graphics {

namespace {

constexpr char32_t kIdeographicSpace = 0x3000;
// Looked up in place of the ideographic space: a full-width bracket, whose
// cell is as wide as the space should be.
constexpr char32_t kFullWidthStandIn = 0x300C;

// Reads text one character at a time, joining surrogate pairs; stops at the
// end or at U+0000.
class CharReader {
 public:
  explicit CharReader(std::u16string_view text) : text_(text.substr(0, text.find(u'\0'))) {}
  bool Done() const { return pos_ >= text_.size(); }
  char32_t Next() {
    const char16_t u = text_[pos_++];
    if (u >= 0xD800 && u <= 0xDBFF && pos_ < text_.size()) {
      const char16_t low = text_[pos_];
      if (low >= 0xDC00 && low <= 0xDFFF) {
        ++pos_;
        return 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (low - 0xDC00);
      }
    }
    return u;
  }

 private:
  std::u16string_view text_;
  size_t pos_ = 0;
};

// A coverage sample (0..64) as the scratch surface's alpha byte: 64 is 255,
// 1..63 are four times the sample.
constexpr std::array<uint8_t, 65> kCoverageAlpha = [] {
  std::array<uint8_t, 65> table{};
  for (int v = 0; v < 65; ++v) table[static_cast<size_t>(v)] = static_cast<uint8_t>(v == 64 ? 255 : v * 4);
  return table;
}();

// Writes a row of glyph samples (0..64) into the scratch row as alpha bytes:
// 64 is 255, 1..63 four times the sample, and 0 keeps what an earlier glyph
// wrote. Four times with saturation gives exactly that mapping, so sixteen
// samples are done at once.
void CopyCoverageRowScalar(uint8_t* out, const uint8_t* in, int n) {
  for (int i = 0; i < n; ++i) {
    const uint8_t v = in[i] > 64 ? 64 : in[i];
    if (v != 0) out[i] = kCoverageAlpha[v];
  }
}

#if defined(__SSE2__)
// Sixteen (or eight) samples at once. Writing a sample twice gives what
// writing it once does, so a row's last block may overlap the one before it
// instead of ending in single samples.
void CopyCoverageRowSse2(uint8_t* out, const uint8_t* in, int n) {
  const __m128i zero = _mm_setzero_si128();
  auto sixteen = [&](int at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at));
    const __m128i twice = _mm_adds_epu8(v, v);
    const __m128i alpha = _mm_adds_epu8(twice, twice);
    auto* p = reinterpret_cast<__m128i*>(out + at);
    _mm_storeu_si128(p, _mm_or_si128(alpha, _mm_and_si128(_mm_cmpeq_epi8(v, zero), _mm_loadu_si128(p))));
  };
  auto eight = [&](int at) {
    const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + at));
    const __m128i twice = _mm_adds_epu8(v, v);
    const __m128i alpha = _mm_adds_epu8(twice, twice);
    auto* p = reinterpret_cast<__m128i*>(out + at);
    _mm_storel_epi64(p, _mm_or_si128(alpha, _mm_and_si128(_mm_cmpeq_epi8(v, zero), _mm_loadl_epi64(p))));
  };
  if (n >= 16) {
    int i = 0;
    for (; i + 16 <= n; i += 16) sixteen(i);
    if (i < n) sixteen(n - 16);
  } else if (n >= 8) {
    eight(0);
    eight(n - 8);
  } else {
    CopyCoverageRowScalar(out, in, n);
  }
}
#endif

void CopyCoverageRow(uint8_t* out, const uint8_t* in, int n, bool vector) {
#if defined(__SSE2__)
  if (vector) {
    CopyCoverageRowSse2(out, in, n);
    return;
  }
#endif
  (void)vector;
  CopyCoverageRowScalar(out, in, n);
}

// The over composite of the colour at alpha a onto a pixel of alpha da:
// colour weight F(W[da][a]), alpha U[da][a]. The mix d + ((s − d) × f >> 8)
// of each channel is computed for red and blue at once as
// (d × (256 − f) + s × f) >> 8, which is the same number. Without branches:
// anti-aliased edges would make them unpredictable.
inline uint32_t OverPixel(uint32_t d, uint32_t color, uint32_t a, const engine::NxTables& t) {
  const uint32_t da = d >> 24;
  const uint32_t w = t.w[da][a];
  const uint32_t f = w + (w != 0);
  const uint32_t rb = ((d & 0x00FF00FFu) * (256 - f) + (color & 0x00FF00FFu) * f) >> 8;
  const uint32_t g = ((d & 0x0000FF00u) * (256 - f) + (color & 0x0000FF00u) * f) >> 8;
  return (static_cast<uint32_t>(t.u[da][a]) << 24) | (rb & 0x00FF00FFu) | (g & 0x0000FF00u);
}

// One row of the engine's colour draw with source and destination alpha
// (flags 0x8E0), a coverage byte m per pixel: the effective alpha is
// a = mul[ca][m], and each pixel becomes the over composite of the colour at
// alpha a onto it (the engine's blend rules, engine/nx_pixel.h). Text is
// mostly drawn onto cleared bitmaps, whose pixels are all transparent:
// sixteen of those are done at once without the tables. Otherwise four at a
// time, where bare pixels (a = 0) need no table either: the tables give the
// colour at alpha 0 for a transparent pixel (W[0][0] = 255, U[0][0] = 0) and
// leave any other pixel as it is (W[da][0] = 0, U[da][0] = da).
void CompositeRowScalar(uint32_t* dst, const uint8_t* coverage, int n, uint32_t color, const engine::NxTables& t) {
  const uint8_t* mul = t.mul[color >> 24];
  for (int i = 0; i < n; ++i) dst[i] = OverPixel(dst[i], color, mul[coverage[i]], t);
}

#if defined(__SSE2__)
// The colour weights F(W[255][mul[ca][m]]) of every coverage byte m onto an
// opaque pixel (whose alpha stays 255, U[255][a] = 255), for the colour
// alpha ca: text drawn again over text, or onto an opaque picture, needs one
// lookup a pixel instead of two dependent ones. Kept for the last alpha.
const uint16_t* OpaqueWeights(uint32_t ca, const engine::NxTables& t) {
  thread_local uint32_t cached_alpha = 256;
  thread_local std::array<uint16_t, 256> weights;
  if (ca != cached_alpha) {
    for (int m = 0; m < 256; ++m) {
      const uint32_t w = t.w[255][t.mul[ca][m]];
      weights[static_cast<size_t>(m)] = static_cast<uint16_t>(w + (w != 0));
    }
    cached_alpha = ca;
  }
  return weights.data();
}

void CompositeRowSse2(uint32_t* dst, const uint8_t* coverage, int n, uint32_t color, const engine::NxTables& t) {
  const uint8_t* mul = t.mul[color >> 24];
  int i = 0;
  const __m128i zero = _mm_setzero_si128();
  const __m128i colour = _mm_set1_epi32(static_cast<int>(color & 0x00FFFFFFu));
  const __m128i colour16 = _mm_unpacklo_epi8(colour, zero);  // two pixels, 16 bits a channel
  const __m128i full = _mm_set1_epi16(256);
  const __m128i rgb_mask = _mm_set1_epi32(0x00FFFFFF);
  const __m128i ca16 = _mm_set1_epi16(static_cast<int16_t>(color >> 24));
  const __m128i round16 = _mm_set1_epi16(127), one16 = _mm_set1_epi16(1);
  const bool opaque = (color >> 24) == 255;

  // The mix of four pixels with the weights F in both 16-bit halves of
  // each lane, in 16-bit lanes: (d × (256 − f) + s × f) >> 8 never exceeds
  // 16 bits. The result has alpha 0.
  auto mix_four = [&](__m128i d, __m128i f) {
    const __m128i f_lo = _mm_unpacklo_epi32(f, f), f_hi = _mm_unpackhi_epi32(f, f);
    const __m128i d_lo = _mm_unpacklo_epi8(d, zero), d_hi = _mm_unpackhi_epi8(d, zero);
    const __m128i m_lo = _mm_srli_epi16(
        _mm_add_epi16(_mm_mullo_epi16(d_lo, _mm_sub_epi16(full, f_lo)), _mm_mullo_epi16(colour16, f_lo)), 8);
    const __m128i m_hi = _mm_srli_epi16(
        _mm_add_epi16(_mm_mullo_epi16(d_hi, _mm_sub_epi16(full, f_hi)), _mm_mullo_epi16(colour16, f_hi)), 8);
    return _mm_and_si128(_mm_packus_epi16(m_lo, m_hi), rgb_mask);
  };
  const uint16_t* opaque_weight = OpaqueWeights(color >> 24, t);
  const __m128i alpha_mask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  // Four opaque pixels: alpha stays 255, the weight comes from one table.
  auto four_opaque = [&](int at, __m128i d) {
    auto* p = reinterpret_cast<__m128i*>(dst + at);
    const __m128i f = _mm_setr_epi32(static_cast<int>(opaque_weight[coverage[at]] * 0x00010001u),
                                     static_cast<int>(opaque_weight[coverage[at + 1]] * 0x00010001u),
                                     static_cast<int>(opaque_weight[coverage[at + 2]] * 0x00010001u),
                                     static_cast<int>(opaque_weight[coverage[at + 3]] * 0x00010001u));
    _mm_storeu_si128(p, _mm_or_si128(mix_four(d, f), alpha_mask));
  };

  // Four pixels through the tables (any destination).
  auto four_pixels = [&](int at) {
    auto* p = reinterpret_cast<__m128i*>(dst + at);
    const __m128i d = _mm_loadu_si128(p);
    uint32_t four;
    std::memcpy(&four, coverage + at, 4);
    const __m128i transparent = _mm_cmpeq_epi32(_mm_srli_epi32(d, 24), zero);
    if (four == 0) {
      _mm_storeu_si128(p, _mm_or_si128(_mm_and_si128(transparent, colour), _mm_andnot_si128(transparent, d)));
      return;
    }
    // The table values of the four pixels, then the mix of all four at once
    // in 16-bit lanes: (d × (256 − f) + s × f) >> 8 never exceeds 16 bits.
    // (Built from registers: a vector loaded from four scalar stores would
    // wait for them to retire.)
    uint32_t weight[4], alpha[4];
    for (int k = 0; k < 4; ++k) {
      const uint32_t a = mul[coverage[at + k]];
      const uint32_t da = dst[at + k] >> 24;
      const uint32_t w = t.w[da][a];
      weight[k] = (w + (w != 0)) * 0x00010001u;  // F(w) in both halves
      alpha[k] = static_cast<uint32_t>(t.u[da][a]) << 24;
    }
    const __m128i f = _mm_setr_epi32(static_cast<int>(weight[0]), static_cast<int>(weight[1]),
                                     static_cast<int>(weight[2]), static_cast<int>(weight[3]));
    const __m128i u = _mm_setr_epi32(static_cast<int>(alpha[0]), static_cast<int>(alpha[1]),
                                     static_cast<int>(alpha[2]), static_cast<int>(alpha[3]));
    _mm_storeu_si128(p, _mm_or_si128(mix_four(d, f), u));
  };

  for (; i + 16 <= n; i += 16) {
    auto* p = reinterpret_cast<__m128i*>(dst + i);
    const __m128i d0 = _mm_loadu_si128(p), d1 = _mm_loadu_si128(p + 1);
    const __m128i d2 = _mm_loadu_si128(p + 2), d3 = _mm_loadu_si128(p + 3);
    const __m128i any = _mm_or_si128(_mm_or_si128(d0, d1), _mm_or_si128(d2, d3));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(any, 24), zero)) != 0xFFFF) {
      // Not all transparent. Where the text leaves sixteen pixels bare and
      // none of them is transparent, nothing changes (W[da][0] = 0,
      // U[da][0] = da); sixteen opaque pixels need one table; the rest go
      // four at a time through both.
      const __m128i m16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coverage + i));
      const __m128i all = _mm_and_si128(_mm_and_si128(d0, d1), _mm_and_si128(d2, d3));
      const bool opaque_block = _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(all, alpha_mask), alpha_mask)) == 0xFFFF;
      if (_mm_movemask_epi8(_mm_cmpeq_epi8(m16, zero)) == 0xFFFF) {
        const __m128i t0 = _mm_cmpeq_epi32(_mm_srli_epi32(d0, 24), zero);
        const __m128i t1 = _mm_cmpeq_epi32(_mm_srli_epi32(d1, 24), zero);
        const __m128i t2 = _mm_cmpeq_epi32(_mm_srli_epi32(d2, 24), zero);
        const __m128i t3 = _mm_cmpeq_epi32(_mm_srli_epi32(d3, 24), zero);
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(t0, t1), _mm_or_si128(t2, t3))) == 0) continue;
      }
      if (opaque_block) {
        four_opaque(i, d0);
        four_opaque(i + 4, d1);
        four_opaque(i + 8, d2);
        four_opaque(i + 12, d3);
      } else {
        for (int k = 0; k < 16; k += 4) four_pixels(i + k);
      }
      continue;
    }
    // Sixteen transparent pixels, as on a freshly cleared bitmap: each takes
    // the colour with alpha a = mul[ca][m] (W[0][a] = 255, U[0][a] = a).
    // mul is (ca × m + 127) / 255, and x / 255 is (x + 1 + (x >> 8)) >> 8
    // for every x it can be given here.
    const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coverage + i));
    __m128i a_lo = _mm_unpacklo_epi8(m, zero), a_hi = _mm_unpackhi_epi8(m, zero);
    if (!opaque) {
      const __m128i x_lo = _mm_add_epi16(_mm_mullo_epi16(a_lo, ca16), round16);
      const __m128i x_hi = _mm_add_epi16(_mm_mullo_epi16(a_hi, ca16), round16);
      a_lo = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x_lo, one16), _mm_srli_epi16(x_lo, 8)), 8);
      a_hi = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x_hi, one16), _mm_srli_epi16(x_hi, 8)), 8);
    }
    _mm_storeu_si128(p, _mm_or_si128(colour, _mm_slli_epi32(_mm_unpacklo_epi16(a_lo, zero), 24)));
    _mm_storeu_si128(p + 1, _mm_or_si128(colour, _mm_slli_epi32(_mm_unpackhi_epi16(a_lo, zero), 24)));
    _mm_storeu_si128(p + 2, _mm_or_si128(colour, _mm_slli_epi32(_mm_unpacklo_epi16(a_hi, zero), 24)));
    _mm_storeu_si128(p + 3, _mm_or_si128(colour, _mm_slli_epi32(_mm_unpackhi_epi16(a_hi, zero), 24)));
  }
  for (; i + 4 <= n; i += 4) four_pixels(i);
  CompositeRowScalar(dst + i, coverage + i, n - i, color, t);
}
#endif

void CompositeRow(uint32_t* dst, const uint8_t* coverage, int n, uint32_t color, const engine::NxTables& t,
                  bool vector) {
#if defined(__SSE2__)
  if (vector) {
    CompositeRowSse2(dst, coverage, n, color, t);
    return;
  }
#endif
  (void)vector;
  CompositeRowScalar(dst, coverage, n, color, t);
}

}  // namespace

bool CKvSurface::Layout(std::u16string_view text, TextLayout* layout) const {
  layout->items.clear();
  layout->last_found = false;
  if (font_ == nullptr) return false;
  const int faces = font_->name_count();
  CharReader reader(text);
  while (!reader.Done()) {
    const char32_t c = reader.Next();
    const char32_t search = c == kIdeographicSpace ? kFullWidthStandIn : c;
    layout->last_found = false;
    for (int i = 0; i < faces; ++i) {
      font::SizedFace* face = font_->GetFace(i);
      if (face == nullptr) continue;
      font::GlyphRef g = face->GetGlyph(search);
      if (g->found) {
        layout->items.push_back({c, std::move(g), face->ascent(), face->height()});
        layout->last_found = true;
        break;
      }
    }
  }
  return true;
}

void CKvSurface::MeasureLayout(const TextLayout& layout, bool last_glyph, int* width, int* height) {
  // Widths are summed in 64 bits: 4095 characters of a damaged face's
  // advances must not overflow.
  int64_t w = 0;
  int h = 0;
  const size_t n = layout.items.size();
  for (size_t i = 0; i < n; ++i) {
    const TextLayout::Item& item = layout.items[i];
    const font::Glyph& g = *item.glyph;
    if (w + g.origin_x < 0) w = -static_cast<int64_t>(g.origin_x);
    if (last_glyph && layout.last_found && i + 1 == n) {
      w += std::max<int64_t>(g.advance, static_cast<int64_t>(g.origin_x) + g.box_width);
    } else {
      w += g.advance;
    }
    h = std::max(h, item.height);
  }
  *width = static_cast<int>(std::clamp<int64_t>(w, 0, INT32_MAX));
  *height = h;
}

CKvSurface::CKvSurface() : CNxSurface(32) {}
CKvSurface::~CKvSurface() = default;

bool CKvSurface::Create(int width, int height) {
  const int64_t rows = height < 0 ? -static_cast<int64_t>(height) : height;
  if (width > 0 && static_cast<int64_t>(width) * rows > kMaxPixels) return false;
  return CNxSurface::Create(width, height);
}

CKvFont* CKvSurface::SetFont(CKvFont* font) {
  CKvFont* previous = font_;
  font_ = font;
  return previous;
}

bool CKvSurface::Measure(std::u16string_view text, int* width, int* height, bool last_glyph) const {
  TextLayout layout;
  if (!Layout(text, &layout)) return false;
  MeasureLayout(layout, last_glyph, width, height);
  return true;
}

bool CKvSurface::DrawText(int x, int y, int width, int height, std::u16string_view text, uint32_t color) {
  TextLayout layout;
  if (!Layout(text, &layout)) return false;
  return DrawLayout(x, y, width, height, layout, color);
}

bool CKvSurface::DrawLayout(int x, int y, int width, int height, const TextLayout& layout, uint32_t color) {
  int mw = 0, mh = 0;
  MeasureLayout(layout, true, &mw, &mh);
  if (mw == 0 || mh == 0) return true;
  // Only the part of the text that is inside both the rectangle and this
  // surface is rendered into the scratch surface: the columns vx0..vx1 and
  // rows vy0..vy1 of the text, measured from (x, y). The rest would be cut
  // anyway, so the result is the same and the scratch stays small.
  const int64_t vx0 = std::max<int64_t>(0, -int64_t{x});
  const int64_t vy0 = std::max<int64_t>(0, -int64_t{y});
  const int64_t vx1 = std::min<int64_t>({mw, width, int64_t{GetWidth()} - x});
  const int64_t vy1 = std::min<int64_t>({mh, height, int64_t{GetHeight()} - y});
  if (!HasPixels() || vx1 <= vx0 || vy1 <= vy0) return true;
  // A colour of alpha 0 draws nothing at all, as the engine's draw.
  if ((color >> 24) == 0) return true;
  const int cw = static_cast<int>(vx1 - vx0), ch = static_cast<int>(vy1 - vy0);
  engine::CNxSurface* scratch = engine::CNxDrawContext::Get().GetScratchSurface(cw, ch);
  if (scratch == nullptr) return false;
  for (int row = 0; row < ch; ++row) std::memset(scratch->Row(row), 0, static_cast<size_t>(cw));
  // The vector loops follow the engine's choice (MARL_SIMD=scalar turns
  // them off; the tests compare both ways).
  const bool vector = engine::NxDrawLocal::NxGetSimdLevel() != engine::NxDrawLocal::NxSimdLevel::kScalar;

  int64_t pen = 0;
  for (const TextLayout::Item& item : layout.items) {
    const font::Glyph& g = *item.glyph;
    if (pen + g.origin_x < 0) pen = -static_cast<int64_t>(g.origin_x);
    if (item.c != kIdeographicSpace) {
      // The glyph's black box goes at column pen + origin x and row
      // ascent − origin y; an empty sample leaves what an earlier glyph put
      // there.
      const int64_t left = pen + g.origin_x - vx0;
      const int64_t top = static_cast<int64_t>(item.ascent) - g.origin_y - vy0;
      const int64_t first_col = std::max<int64_t>(0, -left);
      const int64_t last_col = std::min<int64_t>(g.box_width, cw - left);
      for (int32_t gy = 0; gy < g.box_height && first_col < last_col; ++gy) {
        const int64_t row = top + gy;
        if (row < 0) continue;
        if (row >= ch) break;
        const uint8_t* in = g.coverage.data() + static_cast<size_t>(gy) * static_cast<size_t>(g.box_width);
        CopyCoverageRow(scratch->Row(static_cast<int>(row)) + left + first_col, in + first_col,
                        static_cast<int>(last_col - first_col), vector);
      }
    }
    pen += g.advance;
  }

  const engine::NxTables& tables = engine::NxGetTables();
  const auto dx = static_cast<int>(x + vx0), dy = static_cast<int>(y + vy0);
  for (int row = 0; row < ch; ++row) {
    CompositeRow(Row32(dy + row) + dx, scratch->Row(row), cw, color, tables, vector);
  }
  return true;
}

}  // namespace marl::graphics
