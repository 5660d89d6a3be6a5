// The lookup tables against their definitions and the documented edge
// values: F and F3, the rounded product, the over-weight W (whose double
// rounding leaves exactly five entries one below the exact quotient) and the
// alpha union U.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>

#include "engine/nx_pixel.h"
#include "engine/nx_tables.h"

namespace marl::engine {
namespace {

TEST(Tables, FactorEdges) {
  const NxTables& t = NxGetTables();
  struct Case { int k; int f; int f3; };
  const Case cases[] = {{0, 0, 0}, {1, 2, 0}, {2, 3, 0}, {3, 4, 4}, {128, 129, 129}, {255, 256, 256}};
  for (const Case& c : cases) {
    EXPECT_EQ(t.f[c.k], c.f) << c.k;
    EXPECT_EQ(t.f3[c.k], c.f3) << c.k;
    EXPECT_EQ(NxF(c.k), static_cast<uint32_t>(c.f));
    EXPECT_EQ(NxF3(c.k), static_cast<uint32_t>(c.f3));
  }
}

// The expected product is a × b / 255 rounded to nearest: for 128 and 255, (32640 + 127) / 255 =
// 128, and for 1 and 1, 128 / 255 = 0. ASSERT stops the 65536-entry sweep at the first mismatch.
TEST(Tables, ProductEdgesAndFormula) {
  const NxTables& t = NxGetTables();
  EXPECT_EQ(t.mul[128][255], 128);
  EXPECT_EQ(t.mul[1][1], 0);
  for (int a = 0; a < 256; ++a) {
    EXPECT_EQ(t.mul[255][a], a);
    EXPECT_EQ(t.mul[a][255], a);
    for (int b = 0; b < 256; ++b) {
      ASSERT_EQ(t.mul[a][b], (a * b + 127) / 255);
      ASSERT_EQ(t.mul[a][b], t.mul[b][a]);
    }
  }
}

// Row 0 is checked on its own because with da = 0 and sa = 0 the quotient's denominator is zero;
// from da = 1 on it is at least da × 255.
TEST(Tables, OverWeightMatchesExactQuotientExceptFiveEntries) {
  const NxTables& t = NxGetTables();
  const std::set<std::pair<int, int>> below = {{51, 30}, {85, 210}, {136, 30}, {153, 180}, {204, 105}};
  for (int sa = 0; sa < 256; ++sa) EXPECT_EQ(t.w[0][sa], 255);
  for (int da = 1; da < 256; ++da) {
    for (int sa = 0; sa < 256; ++sa) {
      // 255 sa / (sa + da (1 - sa / 255)) = 65025 sa / (255 sa + da (255 - sa)).
      const int64_t exact = std::min<int64_t>(255, int64_t{65025} * sa / (255 * sa + da * (255 - sa)));
      const int64_t expected = below.count({da, sa}) ? exact - 1 : exact;
      ASSERT_EQ(t.w[da][sa], expected) << "W[" << da << "][" << sa << "]";
    }
  }
  EXPECT_EQ(t.w[51][30], 101);
  EXPECT_EQ(t.w[85][210], 237);
  EXPECT_EQ(t.w[136][30], 50);
  EXPECT_EQ(t.w[153][180], 203);
  EXPECT_EQ(t.w[204][105], 118);
}

TEST(Tables, AlphaUnion) {
  const NxTables& t = NxGetTables();
  for (int a = 0; a < 256; ++a) {
    EXPECT_EQ(t.u[0][a], a);
    EXPECT_EQ(t.u[255][a], 255);
  }
  // 128 × 127 = 16256, and 16256 / 255 truncates to 63, so the expected union is 191.
  EXPECT_EQ(t.u[128][128], 128 + 128 * 127 / 255);
}

TEST(Tables, ClampAndReplication) {
  const NxTables& t = NxGetTables();
  struct Case { int x; int v; };
  for (const Case& c : {Case{-768, 0}, Case{-1, 0}, Case{0, 0}, Case{200, 200}, Case{255, 255}, Case{256, 255},
                        Case{1023, 255}}) {
    EXPECT_EQ(t.clamp(c.x), c.v) << c.x;
  }
  // Each byte of the 32-bit value holds the index byte, and index 0 gives 0.
  EXPECT_EQ(t.replicate[0xAB], 0xABABABABu);
  EXPECT_EQ(t.replicate[0], 0u);
}

}  // namespace
}  // namespace marl::engine
