// Text measuring and drawing of the bitmap surface.
#include "graphics/kv_surface.h"

#include <algorithm>

#include "engine/nx_context.h"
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

struct FoundGlyph {
  const font::Glyph* glyph = nullptr;  // valid until the next lookup
  font::SizedFace* face = nullptr;
};

// The first face of the record that yields the character.
FoundGlyph FindGlyph(CKvFont& font, char32_t c) {
  const char32_t search = c == kIdeographicSpace ? kFullWidthStandIn : c;
  for (int i = 0; i < font.name_count(); ++i) {
    font::SizedFace* face = font.GetFace(i);
    if (face == nullptr) continue;
    const font::Glyph& g = face->GetGlyph(search);
    if (g.found) return {&g, face};
  }
  return {};
}

// A coverage sample (0..64) as the scratch surface's alpha byte.
inline uint8_t CoverageAlpha(uint8_t v) { return v >= 64 ? 255 : static_cast<uint8_t>(v * 4); }

}  // namespace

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
  if (font_ == nullptr) return false;
  // Widths are summed in 64 bits: 4095 characters of a damaged face's
  // advances must not overflow.
  int64_t w = 0;
  int h = 0;
  CharReader reader(text);
  while (!reader.Done()) {
    const char32_t c = reader.Next();
    const FoundGlyph found = FindGlyph(*font_, c);
    if (found.glyph == nullptr) continue;
    const font::Glyph& g = *found.glyph;
    if (w + g.origin_x < 0) w = -static_cast<int64_t>(g.origin_x);
    if (last_glyph && reader.Done()) {
      w += std::max<int64_t>(g.advance, static_cast<int64_t>(g.origin_x) + g.box_width);
    } else {
      w += g.advance;
    }
    h = std::max(h, found.face->height());
  }
  *width = static_cast<int>(std::clamp<int64_t>(w, 0, INT32_MAX));
  *height = h;
  return true;
}

bool CKvSurface::DrawText(int x, int y, int width, int height, std::u16string_view text, uint32_t color) {
  if (font_ == nullptr) return false;
  int mw = 0, mh = 0;
  if (!Measure(text, &mw, &mh, true)) return false;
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
  const int cw = static_cast<int>(vx1 - vx0), ch = static_cast<int>(vy1 - vy0);
  engine::CNxSurface* scratch = engine::CNxDrawContext::Get().GetScratchSurface(cw, ch);
  if (scratch == nullptr) return false;
  const engine::NxRect area{0, 0, cw, ch};
  scratch->FillRect(&area, 0);

  int64_t pen = 0;
  CharReader reader(text);
  while (!reader.Done()) {
    const char32_t c = reader.Next();
    const FoundGlyph found = FindGlyph(*font_, c);
    if (found.glyph == nullptr) continue;
    const font::Glyph& g = *found.glyph;
    if (pen + g.origin_x < 0) pen = -static_cast<int64_t>(g.origin_x);
    if (c != kIdeographicSpace) {
      // The glyph's black box goes at column pen + origin x and row
      // ascent − origin y; an empty sample leaves what an earlier glyph put
      // there.
      const int64_t left = pen + g.origin_x - vx0;
      const int64_t top = static_cast<int64_t>(found.face->ascent()) - g.origin_y - vy0;
      for (int32_t gy = 0; gy < g.box_height; ++gy) {
        const int64_t row = top + gy;
        if (row < 0) continue;
        if (row >= ch) break;
        uint8_t* out = scratch->Row(static_cast<int>(row));
        const uint8_t* in = g.coverage.data() + static_cast<size_t>(gy) * static_cast<size_t>(g.box_width);
        for (int32_t gx = 0; gx < g.box_width; ++gx) {
          const int64_t col = left + gx;
          if (col < 0) continue;
          if (col >= cw) break;
          if (in[gx] != 0) out[col] = CoverageAlpha(in[gx]);
        }
      }
    }
    pen += g.advance;
  }

  engine::NxBlt blt;
  blt.flags = engine::NXBLT_SRCALPHA | engine::NXBLT_SOLIDCOLOR | engine::NXBLT_DESTALPHA;
  blt.color = color;
  const auto dx = static_cast<int32_t>(x + vx0), dy = static_cast<int32_t>(y + vy0);
  const engine::NxRect dst{dx, dy, dx + cw, dy + ch};
  return Blt(&dst, scratch, &area, &blt);
}

}  // namespace marl::graphics

