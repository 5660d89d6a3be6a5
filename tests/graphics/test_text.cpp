// Text on bitmap surfaces: measuring and drawing against a scalar reference
// written from the rules (glyph placement, the coverage mapping, the
// destination-alpha blend), a small golden image, the face fallback, the
// ideographic space, squeezing and alignment. Everything draws with the font
// files kept with the tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "engine/nx_context.h"
#include "engine/nx_kernels.h"
#include "engine/nx_tables.h"
#include "graphics/kv_bitmap.h"
#include "text_test_util.h"

namespace marl::graphics::test {
namespace {

const std::vector<std::string> kLatin = {"Liberation Sans"};
const std::vector<std::string> kLatinThenCjk = {"Liberation Sans", "Noto Sans CJK SC"};
const std::vector<std::string> kCjkThenLatin = {"Noto Sans CJK SC", "Liberation Sans"};

// ---- The reference: text layout and drawing straight from the rules ----

struct RefGlyph {
  font::GlyphRef glyph;
  font::SizedFace* face = nullptr;
};

RefGlyph RefFind(CKvFont& font, char32_t c) {
  const char32_t search = c == 0x3000 ? 0x300C : c;
  for (int i = 0; i < font.name_count(); ++i) {
    font::SizedFace* face = font.GetFace(i);
    if (face == nullptr) continue;
    font::GlyphRef g = face->GetGlyph(search);
    if (g->found) return {g, face};
  }
  return {};
}

std::u32string Chars(const std::u16string& text) {
  std::u32string out;
  for (size_t i = 0; i < text.size() && text[i] != 0; ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    out += c;
  }
  return out;
}

void RefMeasure(CKvFont& font, const std::u16string& text, bool last, int* w, int* h) {
  const std::u32string chars = Chars(text);
  long width = 0;
  int height = 0;
  for (size_t i = 0; i < chars.size(); ++i) {
    RefGlyph f = RefFind(font, chars[i]);
    if (!f.glyph) continue;
    const font::Glyph g = *f.glyph;
    if (width + g.origin_x < 0) width = -g.origin_x;
    width += (last && i + 1 == chars.size()) ? std::max(g.advance, g.origin_x + g.box_width) : g.advance;
    height = std::max(height, f.face->height());
  }
  *w = static_cast<int>(width);
  *h = height;
}

// The whole measured coverage of the text, as the rules place it: each
// glyph's box at column pen + origin x and row ascent − origin y, samples
// mapped to 0..255, empty samples leaving what was there.
std::vector<uint8_t> RefCoverage(CKvFont& font, const std::u16string& text, int* mw, int* mh) {
  RefMeasure(font, text, true, mw, mh);
  std::vector<uint8_t> cov(static_cast<size_t>(*mw) * *mh, 0);
  long pen = 0;
  for (char32_t c : Chars(text)) {
    RefGlyph f = RefFind(font, c);
    if (!f.glyph) continue;
    const font::Glyph g = *f.glyph;
    if (pen + g.origin_x < 0) pen = -g.origin_x;
    if (c != 0x3000) {
      for (int gy = 0; gy < g.box_height; ++gy) {
        for (int gx = 0; gx < g.box_width; ++gx) {
          const long col = pen + g.origin_x + gx, row = f.face->ascent() - g.origin_y + gy;
          const uint8_t v = g.coverage[static_cast<size_t>(gy * g.box_width + gx)];
          if (col < 0 || row < 0 || col >= *mw || row >= *mh || v == 0) continue;
          cov[static_cast<size_t>(row * *mw + col)] = v == 64 ? 255 : static_cast<uint8_t>(v * 4);
        }
      }
    }
    pen += g.advance;
  }
  return cov;
}

// Blends the coverage in the colour by the destination-alpha rule, pixel by
// pixel over the rectangle (x, y, min(w, text), min(h, text)).
void RefDraw(CKvSurface& s, CKvFont& font, int x, int y, int w, int h, const std::u16string& text, uint32_t color) {
  int mw = 0, mh = 0;
  const std::vector<uint8_t> cov = RefCoverage(font, text, &mw, &mh);
  if (mw == 0 || mh == 0) return;
  const engine::NxTables& t = engine::NxGetTables();
  const uint32_t ca = color >> 24;
  if (ca == 0) return;  // a colour of alpha 0 draws nothing
  for (int ty = 0; ty < std::min(h, mh); ++ty) {
    for (int tx = 0; tx < std::min(w, mw); ++tx) {
      const long px = long{x} + tx, py = long{y} + ty;
      if (px < 0 || py < 0 || px >= s.GetWidth() || py >= s.GetHeight()) continue;
      const uint32_t a = t.mul[ca][cov[static_cast<size_t>(ty * mw + tx)]];
      uint32_t& d = Px(s, static_cast<int>(px), static_cast<int>(py));
      const uint32_t da = d >> 24;
      const uint32_t wgt = t.w[da][a];
      const int f = wgt == 0 ? 0 : static_cast<int>(wgt) + 1;
      uint32_t out = static_cast<uint32_t>(t.u[da][a]) << 24;
      for (int ch = 0; ch < 3; ++ch) {
        const int dc = static_cast<int>((d >> (8 * ch)) & 0xFF), sc = static_cast<int>((color >> (8 * ch)) & 0xFF);
        out |= static_cast<uint32_t>(dc + (((sc - dc) * f) >> 8)) << (8 * ch);
      }
      d = out;
    }
  }
}

// The same coverage drawn by the engine's colour draw (flags 0x8E0).
void EngineDraw(CKvSurface& s, CKvFont& font, int x, int y, int w, int h, const std::u16string& text,
                uint32_t color) {
  int mw = 0, mh = 0;
  const std::vector<uint8_t> cov = RefCoverage(font, text, &mw, &mh);
  if (mw == 0 || mh == 0 || w <= 0 || h <= 0) return;
  engine::CNxSurface mask(8);
  ASSERT_TRUE(mask.Create(mw, mh));
  for (int row = 0; row < mh; ++row) std::copy(&cov[static_cast<size_t>(row * mw)], &cov[static_cast<size_t>(row * mw)] + mw, mask.Row(row));
  const int cw = std::min(w, mw), ch = std::min(h, mh);
  engine::NxBlt blt;
  blt.flags = 0x8E0;
  blt.color = color;
  const engine::NxRect dst{x, y, static_cast<int32_t>(long{x} + cw), static_cast<int32_t>(long{y} + ch)};
  const engine::NxRect src{0, 0, cw, ch};
  s.Blt(&dst, &mask, &src, &blt);
}

// ---- Tests ----

// Random texts, fonts, colours, destinations and rectangles, drawn by the
// scalar loops and by the vector loops (MARL_SIMD's levels).
void RandomCases(engine::NxDrawLocal::NxSimdLevel level) {
  using engine::NxDrawLocal::NxSetSimdLevel;
  struct Restore {
    engine::NxDrawLocal::NxSimdLevel level;
    ~Restore() { engine::NxDrawLocal::NxSetSimdLevel(level); }
  } restore{engine::NxDrawLocal::NxGetSimdLevel()};
  NxSetSimdLevel(level);
  SCOPED_TRACE(std::string("kernel level ") + engine::NxDrawLocal::NxSimdLevelName(engine::NxDrawLocal::NxGetSimdLevel()));
  const char32_t pool[] = {U'A', U'g', U'W', U'i', U'f', U'j', U' ', U'.', U'0', U'你', U'好', U'世', U'界',
                           U'「', U'」', 0x3000, 0x0E01 /* no face */, U'\u00A0', U'y', U'Q'};
  const std::vector<std::string> lists[] = {kLatin, kLatinThenCjk, kCjkThenLatin, {"黑体"}, {"Arial", "SimHei"}};
  const uint32_t seed = 1402;
  std::mt19937 rng(seed);
  for (int iter = 0; iter < 300; ++iter) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " case " + std::to_string(iter));
    auto font = MakeFont(lists[rng() % std::size(lists)], 6 + static_cast<int>(rng() % 91), rng() % 3 == 0,
                         rng() % 3 == 0);
    if (rng() % 4 == 0) font->SetHorizontalScale(0.6 + (rng() % 5) * 0.1);
    std::u16string text;
    const int n = 1 + static_cast<int>(rng() % 12);
    for (int i = 0; i < n; ++i) text += static_cast<char16_t>(pool[rng() % std::size(pool)]);
    const int sw = 1 + static_cast<int>(rng() % 120), sh = 1 + static_cast<int>(rng() % 60);
    auto a = MakeBitmap(sw, rng() % 2 ? sh : -sh);
    // A third of the cases on a cleared bitmap (as games draw text), a
    // third on an opaque picture (text drawn over text, or onto a
    // background), the rest on pixels of every alpha with transparent ones
    // among them.
    const bool cleared = iter % 3 == 0, opaque = iter % 3 == 1;
    for (int y = 0; y < a->GetHeight(); ++y) {
      for (int x = 0; x < sw; ++x) {
        Px(*a, x, y) = opaque ? rng() | 0xFF000000u : cleared || rng() % 3 == 0 ? 0 : rng();
      }
    }
    auto b = MakeBitmap(sw, sh), c = MakeBitmap(sw, sh);
    for (int y = 0; y < sh; ++y) {
      std::copy(a->Row32(y), a->Row32(y) + sw, b->Row32(y));
      std::copy(a->Row32(y), a->Row32(y) + sw, c->Row32(y));
    }
    a->SetFont(font.get());
    const int x = static_cast<int>(rng() % 160) - 40, y = static_cast<int>(rng() % 80) - 20;
    const int w = static_cast<int>(rng() % 200) - 10, h = static_cast<int>(rng() % 120) - 10;
    const uint32_t color = rng() % 8 == 0 ? (rng() & 0x00FFFFFFu) | (rng() % 2 ? 0xFF000000u : 0u) : rng();

    for (bool last : {false, true}) {
      int mw = -1, mh = -1, rw = -1, rh = -1;
      ASSERT_TRUE(a->Measure(text, &mw, &mh, last));
      RefMeasure(*font, text, last, &rw, &rh);
      EXPECT_EQ(mw, rw) << "last " << last;
      EXPECT_EQ(mh, rh) << "last " << last;
    }
    ASSERT_TRUE(a->DrawText(x, y, w, h, text, color));
    RefDraw(*b, *font, x, y, w, h, text, color);
    // The drawing itself is also the engine's colour draw (flags 0x8E0) of
    // the same coverage, bit for bit.
    EngineDraw(*c, *font, x, y, w, h, text, color);
    ASSERT_EQ(Pixels(*a), Pixels(*b)) << "at " << x << "," << y << " in " << w << "x" << h << "\n"
                                      << AlphaArt(*a) << "reference\n"
                                      << AlphaArt(*b);
    ASSERT_EQ(Pixels(*a), Pixels(*c)) << "against the engine's draw";
  }
}

TEST(Text, MeasureAndDrawMatchTheReferenceAndTheEngineOnRandomCases) {
  RandomCases(engine::NxDrawLocal::NxSimdLevel::kScalar);
  RandomCases(engine::NxDrawLocal::NxSimdLevel::kAvx2);  // the best the processor has
}

// "Hi!" at 12 pixels in Liberation Sans, white on transparent black: the
// alpha of every pixel, written down once from a run that was checked by eye
// and against the reference. It pins FreeType's light hinting and grey
// rendering as well as the layout.
TEST(Text, GoldenOfAShortString) {
  auto font = MakeFont(kLatin, 12);
  auto s = MakeBitmap(20, 12);
  s->SetFont(font.get());
  ASSERT_TRUE(s->DrawText(0, 0, 20, 12, u"Hi!", 0xFFFFFFFFu));
  std::string hex;
  char buf[4];
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 20; ++x) {
      const uint32_t p = Px(*s, x, y);
      if ((p >> 24) != 0) {
        EXPECT_EQ(p & 0xFFFFFF, 0xFFFFFFu) << "text colour at " << x << "," << y;
      }
      std::snprintf(buf, sizeof buf, "%02x", p >> 24);
      hex += buf;
    }
    hex += "\n";
  }
  const std::string golden = R"(0000000000000000000000000000000000000000
0000000000000000000000000000000000000000
20e000000020e000449c00fc0000000000000000
20e000000020e000000000f40000000000000000
20e000000020e00048a800e80000000000000000
20e000000020e00048a800dc0000000000000000
20fce0e0e0e4e00048a800d00000000000000000
20e000000020e00048a800680000000000000000
20e000000020e00048a800180000000000000000
20e000000020e00048a808fc0000000000000000
0000000000000000000000000000000000000000
0000000000000000000000000000000000000000
)";
  EXPECT_EQ(hex, golden) << AlphaArt(*s);
}


// A bitmap filled with an opaque colour: text that draws nothing leaves it
// exactly as it was. (On transparent pixels even empty coverage takes the
// text's colour with alpha 0, as the destination-alpha blend defines.)
constexpr uint32_t kBackground = 0xFF336699u;
std::unique_ptr<CKvSurface> MakeOpaqueBitmap(int w, int h) {
  auto s = MakeBitmap(w, h);
  s->FillRect(nullptr, kBackground);
  return s;
}

int Advance(const std::vector<std::string>& names, int size, char32_t c) {
  auto font = MakeFont(names, size);
  font::SizedFace* face = font->GetFace(0);
  return face ? face->GetGlyph(c)->advance : -1;
}

int MeasureWidth(CKvFont& font, const std::u16string& text, bool last = false) {
  CKvSurface s;
  s.SetFont(&font);
  int w = -1, h = -1;
  EXPECT_TRUE(s.Measure(text, &w, &h, last));
  return w;
}

TEST(Text, EachCharacterComesFromTheFirstFaceThatHasIt) {
  const int latin_a = Advance(kLatin, 22, U'A');
  const int cjk_ni = Advance({"Noto Sans CJK SC"}, 22, U'你');
  ASSERT_GT(latin_a, 0);
  ASSERT_GT(cjk_ni, 0);
  struct Case {
    std::vector<std::string> names;
    std::u16string text;
    int width;
  };
  const Case cases[] = {
      {kLatinThenCjk, u"A你", latin_a + cjk_ni},
      // The CJK face has no Latin letters: A falls through to the next face.
      {kCjkThenLatin, u"A你", latin_a + cjk_ni},
      {kLatin, u"A你", latin_a},                  // no face has 你: it takes no room
      {{"Noto Sans CJK SC"}, u"A你", cjk_ni},
      {kLatinThenCjk, u"A\u0E01你", latin_a + cjk_ni},  // Thai in no face
      {{"Not Installed", "Liberation Sans"}, u"A", latin_a},
      {{"Not Installed"}, u"A你", 0},
      {{}, u"A", 0},
  };
  for (const Case& c : cases) {
    auto font = MakeFont(c.names, 22);
    EXPECT_EQ(MeasureWidth(*font, c.text), c.width) << c.names.size() << " names";
  }
  // A face list with a missing face draws nothing at all.
  auto none = MakeFont({"Not Installed"}, 22);
  auto s = MakeBitmap(40, 30);
  s->SetFont(none.get());
  EXPECT_TRUE(s->DrawText(0, 0, 40, 30, u"A你", 0xFFFFFFFFu));
  EXPECT_EQ(Pixels(*s), std::vector<uint32_t>(40 * 30, 0u));
}

TEST(Text, TheIdeographicSpaceAdvancesAFullWidthCellAndDrawsNothing) {
  auto font = MakeFont(kLatinThenCjk, 22);
  const int bracket = Advance({"Noto Sans CJK SC"}, 22, U'「');
  EXPECT_EQ(MeasureWidth(*font, u"\u3000"), bracket);
  EXPECT_EQ(MeasureWidth(*font, u"\u3000\u3000"), 2 * bracket);
  auto s = MakeOpaqueBitmap(60, 30);
  s->SetFont(font.get());
  ASSERT_TRUE(s->DrawText(0, 0, 60, 30, u"\u3000\u3000", 0xFFFFFFFFu));
  EXPECT_EQ(Pixels(*s), std::vector<uint32_t>(60 * 30, kBackground));
  // What follows it starts one full cell later.
  auto a = MakeOpaqueBitmap(60, 30), b = MakeOpaqueBitmap(60, 30);
  a->SetFont(font.get());
  b->SetFont(font.get());
  ASSERT_TRUE(a->DrawText(0, 0, 60, 30, u"\u3000好", 0xFFFFFFFFu));
  ASSERT_TRUE(b->DrawText(bracket, 0, 60 - bracket, 30, u"好", 0xFFFFFFFFu));
  EXPECT_EQ(Pixels(*a), Pixels(*b));
}

TEST(Text, SpacesMeasureTheirAdvancesAndDrawNothing) {
  auto font = MakeFont(kLatin, 22);
  const int space = Advance(kLatin, 22, U' ');
  ASSERT_GT(space, 0);
  EXPECT_EQ(MeasureWidth(*font, u"   "), 3 * space);
  EXPECT_EQ(MeasureWidth(*font, u"   ", true), 3 * space);
  auto s = MakeOpaqueBitmap(40, 30);
  s->SetFont(font.get());
  ASSERT_TRUE(s->DrawText(0, 0, 40, 30, u"   ", 0xFFFFFFFFu));
  EXPECT_EQ(Pixels(*s), std::vector<uint32_t>(40 * 30, kBackground));
  // On transparent pixels only the colour changes, never the alpha.
  auto t = MakeBitmap(40, 30);
  t->SetFont(font.get());
  ASSERT_TRUE(t->DrawText(0, 0, 40, 30, u"   ", 0xFFFFFFFFu));
  for (uint32_t p : Pixels(*t)) EXPECT_EQ(p >> 24, 0u);
}

TEST(Text, TheLastItalicGlyphsInkCountsOnlyWhenAsked) {
  auto font = MakeFont(kLatin, 22, false, true);
  const int plain = MeasureWidth(*font, u"Al");
  const int with_ink = MeasureWidth(*font, u"Al", true);
  EXPECT_GT(with_ink, plain) << "the leaning l reaches past its advance";
  // Not the ink of a glyph before the last.
  EXPECT_EQ(MeasureWidth(*font, u"l.", true), MeasureWidth(*font, u"l."));
}

TEST(Text, TextEndsAtItsFirstZeroAndJoinsSurrogatePairs) {
  auto font = MakeFont(kLatinThenCjk, 22);
  EXPECT_EQ(MeasureWidth(*font, std::u16string(u"AB\0CD", 5)), MeasureWidth(*font, u"AB"));
  // No test face has characters beyond the BMP: a pair is one missing
  // character, and a lone surrogate too; neither takes room.
  EXPECT_EQ(MeasureWidth(*font, u"A\U0001F600B"), MeasureWidth(*font, u"AB"));
  EXPECT_EQ(MeasureWidth(*font, std::u16string{u'A', char16_t{0xD800}, u'B'}), MeasureWidth(*font, u"AB"));
}

TEST(Text, NothingWithoutAFontRecord) {
  auto s = MakeBitmap(10, 10);
  int w = 7, h = 7;
  EXPECT_FALSE(s->Measure(u"A", &w, &h, false));
  EXPECT_FALSE(s->DrawText(0, 0, 10, 10, u"A", 0xFFFFFFFFu));
  EXPECT_EQ(Pixels(*s), std::vector<uint32_t>(100, 0u));
  MeasureTextSize(*s, u"A", &w, &h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
}

// draw_text's squeezing: a text too wide for its rectangle is narrowed by the
// factors 0.9, 0.8, 0.7, 0.6 (each the previous less 0.1) until it fits.
TEST(Text, SqueezesToTheFirstFactorThatFits) {
  const std::u16string text = u"The quick brown fox jumps";
  std::vector<double> factors = {1.0};
  for (double f = 1.0 - 0.1; f > 0.6; f -= 0.1) factors.push_back(f);
  ASSERT_EQ(factors.size(), 5u);
  EXPECT_GT(factors[3], 0.7);
  EXPECT_GT(factors[4], 0.6);
  auto font = MakeFont(kLatin, 22);
  std::vector<int> widths;
  for (double f : factors) {
    font->SetHorizontalScale(f);
    widths.push_back(MeasureWidth(*font, text, true));
  }
  for (size_t i = 1; i < widths.size(); ++i) EXPECT_LT(widths[i], widths[i - 1]) << "factor " << factors[i];
  // For each rectangle width, the factor the text must be drawn at.
  struct Case {
    int width;
    size_t factor;
  };
  const Case cases[] = {{widths[0], 0}, {widths[0] + 50, 0}, {widths[0] - 1, 1}, {widths[1], 1},
                        {widths[2], 2}, {widths[2] - 1, 3},  {widths[4], 4},     {widths[4] - 1, 4},
                        {5, 4}};
  for (const Case& c : cases) {
    auto s = MakeBitmap(400, 40);
    s->SetFont(font.get());
    ASSERT_TRUE(DrawTextInRect(*s, 0, 0, c.width, 40, text, 0, 0xFFFFFFFFu));
    EXPECT_EQ(font->horizontal_scale(), factors[c.factor]) << "rectangle width " << c.width;
    // The same as drawing at that factor directly.
    auto expected = MakeBitmap(400, 40);
    expected->SetFont(font.get());
    font->SetHorizontalScale(factors[c.factor]);
    int tw = 0, th = 0;
    expected->Measure(text, &tw, &th, true);
    ASSERT_TRUE(expected->DrawText(0, (40 - th) / 2, c.width, 40, text, 0xFFFFFFFFu));
    EXPECT_EQ(Pixels(*s), Pixels(*expected)) << "rectangle width " << c.width;
  }
  // text_size measures at scale 1 again.
  auto s = MakeBitmap(10, 10);
  s->SetFont(font.get());
  int w = 0, h = 0;
  MeasureTextSize(*s, text, &w, &h);
  EXPECT_EQ(w, MeasureWidth(*MakeFont(kLatin, 22), text));
  EXPECT_EQ(h, 22);
}

TEST(Text, PlacesTheTextInItsRectangle) {
  auto font = MakeFont(kLatin, 16);
  const std::u16string text = u"Hello";
  int tw = 0, th = 0;
  {
    CKvSurface m;
    m.SetFont(font.get());
    m.Measure(text, &tw, &th, true);
  }
  ASSERT_EQ(th, 16);
  struct Case {
    int x, y, w, h, align;
    int left, top;  // where the text must start
  };
  const Case cases[] = {
      {10, 5, 100, 30, 0, 10, 5 + (30 - 16) / 2},
      {10, 5, 100, 31, 0, 10, 5 + (31 - 16) / 2},         // halves truncate
      {10, 5, 100, 30, 1, 10 + (100 - tw) / 2, 12},
      {10, 5, 100, 30, 2, 10 + 100 - tw, 12},
      {10, 5, 100, 30, 3, 10, 12},                         // other values: left
      {10, 5, 100, 30, -1, 10, 12},
      {10, 5, 100, 10, 0, 10, 5},                          // taller than the rectangle: from its top
      {-7, -3, 100, 30, 1, -7 + (100 - tw) / 2, -3 + 7},
  };
  for (const Case& c : cases) {
    auto s = MakeBitmap(160, 50);
    auto expected = MakeBitmap(160, 50);
    s->SetFont(font.get());
    expected->SetFont(font.get());
    ASSERT_TRUE(DrawTextInRect(*s, c.x, c.y, c.w, c.h, text, c.align, 0xFF102030u));
    font->SetHorizontalScale(1.0);
    ASSERT_TRUE(expected->DrawText(c.left, c.top, c.w, c.h, text, 0xFF102030u));
    EXPECT_EQ(Pixels(*s), Pixels(*expected)) << c.x << "," << c.y << " " << c.w << "x" << c.h << " align " << c.align;
  }
}

TEST(Text, RightAlignedTextTooWideEvenSqueezedStartsAtX) {
  auto font = MakeFont(kLatin, 22);
  auto s = MakeBitmap(200, 30);
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 200; ++x) Px(*s, x, y) = 0x01020304;
  }
  s->SetFont(font.get());
  ASSERT_TRUE(DrawTextInRect(*s, 50, 0, 40, 30, u"Wide Wide Wide Wide", 2, 0xFFFFFFFFu));
  EXPECT_EQ(font->horizontal_scale(), 1.0 - 0.1 - 0.1 - 0.1 - 0.1);
  bool inked_near_x = false;
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 200; ++x) {
      if (x < 50 || x >= 90) {
        EXPECT_EQ(Px(*s, x, y), 0x01020304u) << x << "," << y;
      }
      if (x >= 50 && x < 54 && Px(*s, x, y) != 0x01020304u) inked_near_x = true;
    }
  }
  EXPECT_TRUE(inked_near_x);
}

TEST(Text, EmptyTextOrAnEmptyRectangleDrawsNothing) {
  auto font = MakeFont(kLatin, 22);
  for (auto [w, h, text] : {std::tuple{100, 32, std::u16string()}, {0, 32, u"A"}, {100, 0, u"A"}, {-5, 32, u"A"}}) {
    auto s = MakeBitmap(100, 40);
    s->SetFont(font.get());
    // Empty text is nothing to draw; text cut to nothing was still drawn.
    EXPECT_EQ(DrawTextInRect(*s, 0, 0, w, h, text, 0, 0xFFFFFFFFu), !text.empty());
    EXPECT_EQ(Pixels(*s), std::vector<uint32_t>(100 * 40, 0u));
  }
}

TEST(Text, HugeTextAndFarPositionsStayBounded) {
  // 4095 characters at 96 pixels measure about 400 000 pixels wide; only
  // what lands on the surface is rendered.
  auto font = MakeFont(kLatinThenCjk, 96, true, true);
  const std::u16string text(4095, u'W');
  auto s = MakeBitmap(640, 480);
  s->SetFont(font.get());
  int w = 0, h = 0;
  ASSERT_TRUE(s->Measure(text, &w, &h, true));
  EXPECT_GT(w, 4095 * 40);
  ASSERT_TRUE(s->DrawText(0, 0, w, h, text, 0xFFFFFFFFu));
  EXPECT_NE(Px(*s, 20, 60), 0u);
  engine::CNxSurface* scratch = engine::CNxDrawContext::Get().GetScratchSurface(1, 1);
  ASSERT_NE(scratch, nullptr);
  EXPECT_LE(scratch->GetWidth(), 640);
  for (auto [x, y] : {std::pair{INT32_MAX, 0}, {0, INT32_MAX}, {INT32_MIN, 0}, {0, INT32_MIN}, {-w + 1, 0}}) {
    EXPECT_TRUE(s->DrawText(x, y, INT32_MAX, INT32_MAX, text, 0xFFFFFFFFu));
    DrawTextInRect(*s, x, y, INT32_MAX, INT32_MAX, text, 1, 0xFFFFFFFFu);
    DrawTextInRect(*s, x, y, INT32_MIN, INT32_MIN, text, 2, 0xFFFFFFFFu);
  }
}

TEST(Text, DrawingCachedTextRasterisesNothing) {
  auto font = MakeFont(kLatinThenCjk, 22);
  auto s = MakeBitmap(320, 32);
  s->SetFont(font.get());
  const std::u16string text = u"Cached text 你好";
  ASSERT_TRUE(DrawTextInRect(*s, 0, 0, 320, 32, text, 0, 0xFFFFFFFFu));
  const uint64_t inserts = TestFontList().library()->glyph_cache().insert_count();
  // Again, also after the font changed and changed back (its faces are
  // opened anew).
  font->SetSize(23);
  font->SetSize(22);
  ASSERT_TRUE(DrawTextInRect(*s, 0, 0, 320, 32, text, 0, 0xFFFFFFFFu));
  EXPECT_EQ(TestFontList().library()->glyph_cache().insert_count(), inserts);
}

TEST(Text, TheDefaultNameDrawsChineseText) {
  auto font = MakeFont({"黑体"}, 22);
  auto s = MakeBitmap(100, 30);
  s->SetFont(font.get());
  ASSERT_TRUE(DrawTextInRect(*s, 0, 0, 100, 30, u"你好世界", 0, 0xFFFFFFFFu));
  int inked = 0;
  for (uint32_t p : Pixels(*s)) inked += p != 0;
  EXPECT_GT(inked, 100);
  EXPECT_EQ(MeasureWidth(*font, u"你好世界"), 4 * Advance({"Noto Sans CJK SC"}, 22, U'你'));
}

}  // namespace
}  // namespace marl::graphics::test
