// The glyph cache: least recently used out, within the byte budget; the
// 65-level coverage scale.
#include <gtest/gtest.h>

#include <cmath>

#include "font/glyph_cache.h"

namespace marl::font {
namespace {

// Only the character and face vary here, with the cell height fixed at 22; tests that need another
// field changed edit the returned key by hand.
GlyphKey Key(char32_t c, uint32_t face = 1) {
  GlyphKey k;
  k.face_id = face;
  k.cell_height = 22;
  k.character = c;
  return k;
}

// The coverage holds `samples` bytes, so the glyph's memory grows with the argument. box_width
// equals `samples`, which lets a test tell which glyph a lookup returned.
Glyph GlyphOfSize(size_t samples) {
  Glyph g;
  g.found = true;
  g.box_width = static_cast<int32_t>(samples);
  g.box_height = 1;
  g.coverage.assign(samples, 64);
  return g;
}

TEST(GlyphCache, KeepsTheRecentlyUsedAndDropsTheOldest) {
  // Room for about three glyphs of 1000 samples.
  GlyphCache cache(3 * (GlyphOfSize(1000).MemoryBytes() + 200));
  cache.Insert(Key('a'), GlyphOfSize(1000));
  cache.Insert(Key('b'), GlyphOfSize(1000));
  cache.Insert(Key('c'), GlyphOfSize(1000));
  // The lookup is what makes 'a' recent, so this test depends on Find updating the order as well
  // as Insert.
  ASSERT_NE(cache.Find(Key('a')), nullptr);  // a is now the most recent
  cache.Insert(Key('d'), GlyphOfSize(1000));  // drops b, the least recent
  EXPECT_NE(cache.Find(Key('a')), nullptr);
  EXPECT_EQ(cache.Find(Key('b')), nullptr);
  EXPECT_NE(cache.Find(Key('c')), nullptr);
  EXPECT_NE(cache.Find(Key('d')), nullptr);
  EXPECT_LE(cache.bytes(), cache.budget());
}

TEST(GlyphCache, KeysTellFacesStylesAndCharactersApart) {
  GlyphCache cache(1 << 20);
  GlyphKey bold = Key('a');
  bold.flags = 1;
  GlyphKey narrow = Key('a');
  narrow.width = 5;
  GlyphKey bigger = Key('a');
  bigger.cell_height = 23;
  // Each key differs from Key('a') in one field: face, flags, width or cell_height. Key('b')
  // differs by character only. All six must land in separate entries.
  const GlyphKey keys[] = {Key('a'), Key('a', 2), bold, narrow, bigger, Key('b')};
  // Glyph i gets box_width i + 1, so the check below proves each key returned its own glyph rather
  // than a neighbour's.
  for (size_t i = 0; i < std::size(keys); ++i) cache.Insert(keys[i], GlyphOfSize(i + 1));
  EXPECT_EQ(cache.size(), std::size(keys));
  for (size_t i = 0; i < std::size(keys); ++i) EXPECT_EQ(cache.Find(keys[i])->box_width, static_cast<int>(i + 1));
}

// Inserting an equal glyph under the same key must replace the entry, not add one. The byte count
// therefore stays exactly where it was.
TEST(GlyphCache, ReplacingAKeyKeepsOneEntry) {
  GlyphCache cache(1 << 20);
  cache.Insert(Key('a'), GlyphOfSize(10));
  const size_t bytes = cache.bytes();
  cache.Insert(Key('a'), GlyphOfSize(10));
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_EQ(cache.bytes(), bytes);
}

TEST(GlyphCache, AGlyphLargerThanTheBudgetIsStillReturned) {
  GlyphCache cache(100);
  cache.Insert(Key('a'), GlyphOfSize(10));
  // The budget is far below this glyph's size. The cache still hands the glyph back, keeps it as
  // its only entry, and evicts everything older.
  GlyphRef g = cache.Insert(Key('b'), GlyphOfSize(5000));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->box_width, 5000);
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_EQ(cache.Find(Key('a')), nullptr);
}

TEST(CoverageLevel, ScalesTo65LevelsWithRounding) {
  struct Case {
    int grey, level;
  };
  // Boundary cases: 2 × 64 / 255 = 0.50 rounds to 1, while 129 gives 32.38 → 32 and 130 gives
  // 32.63 → 33. Likewise 253 gives 63.50 → 63 and 254 gives 63.75 → 64.
  for (const Case c : {Case{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {127, 32}, {128, 32}, {129, 32}, {130, 33},
                       {252, 63}, {253, 63}, {254, 64}, {255, 64}}) {
    EXPECT_EQ(CoverageLevel(static_cast<uint8_t>(c.grey)), c.level) << "grey " << c.grey;
  }
  // Every level against the formula: the nearest of 0..64 to grey × 64 / 255
  // (no grey lies exactly half-way).
  for (int grey = 0; grey < 256; ++grey) {
    EXPECT_EQ(CoverageLevel(static_cast<uint8_t>(grey)), std::lround(grey * 64.0 / 255.0)) << "grey " << grey;
  }
}

}  // namespace
}  // namespace marl::font
