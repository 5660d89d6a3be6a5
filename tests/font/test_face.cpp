// Faces at a cell height: metrics, advances against the design widths, bold,
// italic and narrowing, the found rules and the glyph cache, on the fonts
// kept with the tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "font/face.h"
#include "font/font_library.h"
#include "font/glyph_cache.h"
#include "font_test_util.h"

namespace marl::test {
namespace {

using font::FaceStyle;
using font::Glyph;

// Liberation Sans (metric-compatible with Arial): units per em 2048, Windows
// ascent 1854 and descent 434, average width 1187, and the advance widths
// of a few characters in font units.
constexpr int kWinAscent = 1854, kWinDescent = 434, kAvgWidth = 1187;
struct DesignAdvance {
  char32_t c;
  int units;
};
constexpr DesignAdvance kAdvances[] = {{U'A', 1366}, {U'g', 1139}, {U' ', 569},
                                       {U'W', 1933}, {U'i', 455},  {U'0', 1139}};

class FaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lib_ = TestFontLibrary();
    ASSERT_TRUE(lib_);
  }
  std::shared_ptr<font::SizedFace> Open(const char* name, int cell, bool bold = false, bool italic = false,
                                        int width = 0) {
    return lib_->OpenFace(name, FaceStyle{cell, bold, italic, width});
  }
  std::shared_ptr<font::FontLibrary> lib_;
};

TEST_F(FaceTest, TheCellHeightIsTheWindowsAscentPlusDescent) {
  for (int cell : {6, 12, 16, 22, 24, 37, 96}) {
    auto face = Open("Liberation Sans", cell);
    ASSERT_TRUE(face) << cell;
    EXPECT_EQ(face->height(), cell);
    EXPECT_EQ(face->ascent(), std::lround(kWinAscent * cell / double(kWinAscent + kWinDescent))) << cell;
    EXPECT_EQ(face->average_width(), std::max(1L, std::lround(kAvgWidth * cell / double(kWinAscent + kWinDescent))))
        << cell;
    // An em of cell × 2048 / 2288 pixels: every advance is its design width
    // scaled so, give or take the pixel that hinting rounds.
    for (const DesignAdvance& a : kAdvances) {
      const double expected = a.units * cell / double(kWinAscent + kWinDescent);
      const font::GlyphRef g = face->GetGlyph(a.c);
      ASSERT_TRUE(g->found);
      EXPECT_NEAR(g->advance, expected, 1.0) << "U+" << std::hex << uint32_t(a.c) << std::dec << " at " << cell;
    }
  }
}

TEST_F(FaceTest, GlyphsSitOnTheBaselineInsideTheCell) {
  auto face = Open("Liberation Sans", 22);
  ASSERT_TRUE(face);
  const font::GlyphRef cap = face->GetGlyph(U'H');
  EXPECT_EQ(cap->origin_y, cap->box_height) << "a capital stands on the baseline";
  EXPECT_LE(cap->origin_y, face->ascent());
  const font::GlyphRef g = face->GetGlyph(U'g');
  EXPECT_GT(g->box_height, g->origin_y) << "a descender reaches below the baseline";
  EXPECT_LE(g->box_height - g->origin_y, face->height() - face->ascent());
}

TEST_F(FaceTest, CoverageHas65LevelsAndStemsAreFull) {
  auto face = Open("Liberation Sans", 22);
  ASSERT_TRUE(face);
  const font::GlyphRef l = face->GetGlyph(U'l');
  ASSERT_EQ(l->coverage.size(), size_t(l->box_width * l->box_height));
  EXPECT_EQ(*std::max_element(l->coverage.begin(), l->coverage.end()), 64);
  const font::GlyphRef o = face->GetGlyph(U'o');
  bool partial = false;
  for (uint8_t v : o->coverage) {
    EXPECT_LE(v, 64);
    partial |= v > 0 && v < 64;
  }
  EXPECT_TRUE(partial) << "curves are anti-aliased";
}

TEST_F(FaceTest, WhatCountsAsFound) {
  auto latin = Open("Liberation Sans", 22);
  auto cjk = Open("Noto Sans CJK SC", 22);
  ASSERT_TRUE(latin && cjk);
  struct Case {
    font::SizedFace* face;
    char32_t c;
    bool found;
  };
  const Case cases[] = {
      {latin.get(), U'A', true},
      {latin.get(), U' ', true},        // no ink, but the space counts
      {latin.get(), U'\u00A0', false},  // mapped, but its bitmap is empty
      {latin.get(), U'你', false},       // not in the face
      {cjk.get(), U'你', true},
      {cjk.get(), U'\u300C', true},
      {cjk.get(), U'\u3000', false},    // the ideographic space has no ink
      {cjk.get(), U'A', false},
      {cjk.get(), U' ', false},         // the subset has no space at all
      {latin.get(), U'\U0001F600', false},
      {latin.get(), 0x110000, false},
  };
  for (const Case& c : cases) {
    const font::GlyphRef g = c.face->GetGlyph(c.c);
    EXPECT_EQ(g->found, c.found) << "U+" << std::hex << uint32_t(c.c);
    if (!g->found) {
      EXPECT_EQ(g->advance, 0);
    }
  }
  const font::GlyphRef space = latin->GetGlyph(U' ');
  EXPECT_EQ(space->box_width * space->box_height, 0);
  EXPECT_GT(space->advance, 0);
}

TEST_F(FaceTest, BoldUsesTheBoldFaceOrWidensTheStrokes) {
  auto regular = Open("Liberation Sans", 22);
  auto bold = Open("Liberation Sans", 22, true);
  ASSERT_TRUE(regular && bold);
  EXPECT_FALSE(bold->synthetic_bold());
  EXPECT_EQ(bold->file().path(), TestFontPath("LiberationSans-Bold.ttf"));
  // Liberation Sans Bold's A is 1479 units wide.
  EXPECT_NEAR(bold->GetGlyph(U'A')->advance, 1479 * 22 / 2288.0, 1.0);

  auto cjk = Open("黑体", 22);
  auto cjk_bold = Open("黑体", 22, true);
  ASSERT_TRUE(cjk && cjk_bold);
  EXPECT_TRUE(cjk_bold->synthetic_bold());
  const font::GlyphRef plain = cjk->GetGlyph(U'好');
  const font::GlyphRef heavy = cjk_bold->GetGlyph(U'好');
  EXPECT_EQ(heavy->advance, plain->advance + 1) << "a pixel wider at text sizes, as Windows";
  EXPECT_EQ(heavy->origin_x, plain->origin_x) << "the left edge stays";
  EXPECT_GE(heavy->box_width, plain->box_width + 1);
  int ink_plain = 0, ink_heavy = 0;
  for (uint8_t v : plain->coverage) ink_plain += v;
  for (uint8_t v : heavy->coverage) ink_heavy += v;
  EXPECT_GT(ink_heavy, ink_plain * 11 / 10);
}

TEST_F(FaceTest, ItalicShearsTheRegularFaceWithoutChangingAdvances) {
  auto upright = Open("Liberation Sans", 22);
  auto italic = Open("Liberation Sans", 22, false, true);
  ASSERT_TRUE(upright && italic);
  EXPECT_TRUE(italic->synthetic_italic());
  const font::GlyphRef a = upright->GetGlyph(U'l');
  const font::GlyphRef b = italic->GetGlyph(U'l');
  EXPECT_EQ(b->advance, a->advance);
  // A 16-pixel stem leans about 3 pixels to the right at its top.
  EXPECT_GE(b->box_width, a->box_width + 2);
  EXPECT_GE(b->origin_x + b->box_width, a->origin_x + a->box_width + 2);
}

TEST_F(FaceTest, AWidthNarrowsTheFace) {
  auto natural = Open("Liberation Sans", 22);
  ASSERT_TRUE(natural);
  const int avg = natural->average_width();
  ASSERT_EQ(avg, 11);
  for (int width : {5, 8, 11, 16}) {
    auto face = Open("Liberation Sans", 22, false, false, width);
    ASSERT_TRUE(face);
    EXPECT_EQ(face->height(), 22) << "narrowing keeps the height";
    EXPECT_EQ(face->average_width(), width);
    const double scale = width / (kAvgWidth * 22 / double(kWinAscent + kWinDescent));
    EXPECT_NEAR(face->GetGlyph(U'W')->advance, 1933 * 22 / 2288.0 * scale, 1.0) << width;
    EXPECT_EQ(face->GetGlyph(U'H')->box_height, natural->GetGlyph(U'H')->box_height) << width;
  }
}

TEST_F(FaceTest, CachedGlyphsAreNotRasterisedAgain) {
  auto face = Open("Liberation Sans", 22);
  ASSERT_TRUE(face);
  font::GlyphCache& cache = lib_->glyph_cache();
  for (char32_t c : U"Hello, world") face->GetGlyph(c);
  const uint64_t after_first = cache.insert_count();
  for (char32_t c : U"Hello, world") face->GetGlyph(c);
  // A face opened again in the same style (as after a font change) shares
  // the glyphs too; characters the face lacks are remembered as missing.
  auto again = Open("Liberation Sans", 22);
  for (char32_t c : U"Hello, world") again->GetGlyph(c);
  face->GetGlyph(U'你');
  const uint64_t with_missing = cache.insert_count();
  face->GetGlyph(U'你');
  EXPECT_EQ(cache.insert_count(), with_missing);
  EXPECT_EQ(with_missing, after_first + 1);
  // Another style is another glyph.
  Open("Liberation Sans", 23)->GetGlyph(U'H');
  EXPECT_EQ(cache.insert_count(), with_missing + 1);
}

TEST_F(FaceTest, FacesOpenedAgainAreReusedWhileRecent) {
  auto first = Open("Liberation Sans", 22);
  EXPECT_EQ(Open("Liberation Sans", 22).get(), first.get());
  EXPECT_EQ(Open("Arial", 22).get(), first.get()) << "an alias opens its family's face";
  EXPECT_NE(Open("Liberation Sans", 22, true).get(), first.get());
  EXPECT_NE(Open("Liberation Sans", 22, false, false, 9).get(), first.get());
  // Many other sizes later it is opened anew; a face in use stays valid.
  for (int cell = 23; cell < 120; ++cell) Open("Liberation Sans", cell);
  auto again = Open("Liberation Sans", 22);
  EXPECT_NE(again.get(), first.get());
  EXPECT_EQ(first->GetGlyph(U'A')->advance, again->GetGlyph(U'A')->advance);
}

TEST_F(FaceTest, ExtremeCellHeightsStayUsable) {
  for (int cell : {1, 2, 500, 100000, -5}) {
    auto face = Open("Liberation Sans", cell);
    ASSERT_TRUE(face) << cell;
    EXPECT_GE(face->height(), 1);
    const font::GlyphRef g = face->GetGlyph(U'M');
    EXPECT_EQ(g->coverage.size(), size_t(g->box_width) * size_t(g->box_height));
  }
}


// A damaged face whose Windows line height is a sliver of its em would make
// the em, and every glyph, hundreds of cells tall (the fuzzer found one that
// took seconds a glyph): such metrics fall back to hhea's, and an average
// width of almost nothing counts as unknown.
TEST(DamagedFace, ImplausibleWindowsMetricsFallBack) {
  std::ifstream in(TestFontPath("LiberationSans-Regular.ttf"), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 12u);
  auto u16 = [&](size_t at) { return (uint8_t(bytes[at]) << 8) | uint8_t(bytes[at + 1]); };
  auto put16 = [&](size_t at, int v) {
    bytes[at] = char((v >> 8) & 0xFF);
    bytes[at + 1] = char(v & 0xFF);
  };
  size_t os2 = 0;
  for (int i = 0, n = u16(4); i < n; ++i) {
    const size_t rec = 12 + size_t(i) * 16;
    if (bytes.compare(rec, 4, "OS/2") == 0) os2 = (size_t(u16(rec + 8)) << 16) | u16(rec + 10);
  }
  ASSERT_NE(os2, 0u);
  put16(os2 + 2, 1);   // xAvgCharWidth
  put16(os2 + 74, 1);  // usWinAscent
  put16(os2 + 76, 0);  // usWinDescent
  const std::string path = ::testing::TempDir() + "marl_damaged_metrics.ttf";
  std::ofstream(path, std::ios::binary) << bytes;

  auto ft = font::FtLibrary::Create();
  std::string error;
  auto file = font::FaceFile::Open(ft, path, 0, 1, &error);
  ASSERT_TRUE(file) << error;
  EXPECT_EQ(file->metrics().win_ascent, kWinAscent) << "hhea's ascender";
  EXPECT_EQ(file->metrics().win_descent, kWinDescent);
  EXPECT_EQ(file->metrics().avg_char_width, 0);
  auto face = font::SizedFace::Open(file, FaceStyle{22, false, false, 9}, false, false,
                                    std::make_shared<font::GlyphCache>(1 << 20));
  ASSERT_TRUE(face);
  const font::GlyphRef a = face->GetGlyph(U'A');
  ASSERT_TRUE(a->found);
  EXPECT_LE(a->box_height, 22);
  EXPECT_LE(a->box_width, 22);
  std::remove(path.c_str());
}

}  // namespace
}  // namespace marl::test
