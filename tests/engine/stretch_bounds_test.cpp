// Every pixel a clipped stretch samples lies inside the source. A read just
// outside would not be caught by a memory checker (it lands in the row above
// or below, or in the row padding), so the sample positions that the
// stepping record produces are checked directly, for the dynamic loop's
// smoothing reduction and for the fixed operations' own, over random
// geometry with strong enlargements and reductions and source rectangles
// reaching far outside the source.
#include <gtest/gtest.h>

#include <random>

#include "engine/nx_custom_draw_common.h"
#include "engine/nx_dynamic_draw.h"
#include "engine/nx_span_pipeline.h"
#include "engine_test_util.h"

namespace marl::engine::test {
namespace {

int Range(std::mt19937& rng, int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<uint32_t>(hi - lo + 1)); }

// Checks the samples of one axis: `count` destination pixels from `fraction`
// by `step`, starting at the low (or, reversed, high) end of [lo, hi), plus
// the second sample at `second` (+1, -1 or 0 for none).
::testing::AssertionResult AxisInBounds(int64_t count, uint32_t fraction, uint64_t step, int32_t lo, int32_t hi,
                                        bool reversed, int second, int32_t size) {
  for (int64_t i = 0; i < count; i += (i < 3 || i > count - 4) ? 1 : count / 7 + 1) {
    const int64_t offset = static_cast<int64_t>((fraction + static_cast<uint64_t>(i) * step) >> 32);
    const int64_t x = reversed ? hi - 1 - offset : lo + offset;
    if (x < 0 || x >= size || x + second < 0 || x + second >= size) {
      return ::testing::AssertionFailure() << "pixel " << i << " samples " << x << " (+" << second << ") of " << size;
    }
  }
  return ::testing::AssertionSuccess();
}

struct Geometry {
  int sw, sh;
  NxRect dr, sr, clip;
  int ox, oy;
};

Geometry RandomGeometry(std::mt19937& rng) {
  Geometry g;
  g.sw = Range(rng, 1, 300);
  g.sh = Range(rng, 1, 300);
  g.sr.left = Range(rng, -g.sw, g.sw);
  g.sr.top = Range(rng, -g.sh, g.sh);
  g.sr.right = g.sr.left + Range(rng, 1, 2 * g.sw);
  g.sr.bottom = g.sr.top + Range(rng, 1, 2 * g.sh);
  if (rng() % 2) std::swap(g.sr.left, g.sr.right);
  if (rng() % 2) std::swap(g.sr.top, g.sr.bottom);
  g.dr.left = Range(rng, -300, 300);
  g.dr.top = Range(rng, -300, 300);
  g.dr.right = g.dr.left + Range(rng, 1, 600);
  g.dr.bottom = g.dr.top + Range(rng, 1, 600);
  g.clip = {Range(rng, 0, 100), Range(rng, 0, 100), Range(rng, 100, 400), Range(rng, 100, 400)};
  g.ox = Range(rng, -50, 50);
  g.oy = Range(rng, -50, 50);
  return g;
}

TEST(StretchBounds, DynamicSamplesStayInsideTheSource) {
  CNxSurface dst(32);
  ASSERT_TRUE(dst.Create(400, 400));
  for (uint32_t seed = 1; seed <= 6000; ++seed) {
    std::mt19937 rng(seed);
    const Geometry g = RandomGeometry(rng);
    auto src = MakeSurface(g.sw, g.sh);
    dst.SetClipRect(&g.clip);
    dst.SetOrigin(g.ox, g.oy);
    NxBlt b;
    b.flags = NXBLT_DYNAMIC | NXBLT_SRCALPHA | (rng() % 2 ? NXBLT_SMOOTH : 0u);
    NxDrawLocal::NxDynamicSetup st;
    if (NxDrawLocal::NxPrepareDynamic(&dst, g.dr, src.get(), g.sr, b, st) != NxDrawLocal::NxSetupResult::kDraw) {
      continue;
    }
    if (!st.stretched) continue;
    const bool smooth = (st.flags & NXBLT_SMOOTH) != 0;
    ASSERT_TRUE(AxisInBounds(NxWidth(st.d), st.step.xFraction, st.step.xStep, st.s.left, st.s.right, st.mirrored,
                             smooth ? (st.mirrored ? -1 : 1) : 0, g.sw))
        << "seed " << seed << " horizontal";
    ASSERT_TRUE(AxisInBounds(NxHeight(st.d), st.step.yFraction, st.step.yStep, st.s.top, st.s.bottom, st.flipped,
                             smooth ? (st.flipped ? -1 : 1) : 0, g.sh))
        << "seed " << seed << " vertical";
  }
}

TEST(StretchBounds, FixedOperationSamplesStayInsideTheSource) {
  CNxSurface dst(32);
  ASSERT_TRUE(dst.Create(400, 400));
  for (uint32_t seed = 1; seed <= 6000; ++seed) {
    std::mt19937 rng(seed);
    const Geometry g = RandomGeometry(rng);
    auto src = MakeSurface(g.sw, g.sh, 8);
    dst.SetClipRect(&g.clip);
    dst.SetOrigin(g.ox, g.oy);
    if (NxSameSize(g.dr, g.sr)) continue;
    const bool smooth = rng() % 2 && NxDrawLocal::NxSmoothApplies(g.dr, g.sr);
    NxDrawLocal::NxFixedClip c;
    if (!NxDrawLocal::NxClipFixed(&dst, g.dr, src.get(), g.sr, smooth, c)) continue;
    // The fixed operations read the clipped rectangle forwards.
    ASSERT_TRUE(AxisInBounds(NxWidth(c.d), c.step.xFraction, c.step.xStep, c.s.left, c.s.right, false,
                             smooth ? 1 : 0, g.sw))
        << "seed " << seed << " horizontal";
    ASSERT_TRUE(AxisInBounds(NxHeight(c.d), c.step.yFraction, c.step.yStep, c.s.top, c.s.bottom, false,
                             smooth ? 1 : 0, g.sh))
        << "seed " << seed << " vertical";
  }
}

// A destination wider (or higher) than the 32-bit coordinates can express
// as a difference is still a stretch that smoothing applies to. The source
// is black in its first column (row) and white in the second; after the
// smoothing reduction the step is 1 / 2^32 and the clipped start fraction
// 2^31 - 1, so the visible pixels show mix(0, 255, 127) = 126 at the first
// column (row) and mix(0, 255, 128) = 127 after it, where nearest sampling
// would show black.
TEST(StretchBounds, SmoothingAppliesToDestinationsWiderThanTheCoordinates) {
  constexpr int32_t kFar = INT32_MIN + 1;
  struct Case {
    const char* name;
    bool horizontal;
    uint32_t flags;
  };
  const Case cases[] = {
      {"dynamic, wide", true, NXBLT_DYNAMIC | NXBLT_SMOOTH},
      {"dynamic, high", false, NXBLT_DYNAMIC | NXBLT_SMOOTH},
      {"dynamic with source alpha, wide", true, NXBLT_DYNAMIC | NXBLT_SMOOTH | NXBLT_SRCALPHA},
      {"copy, wide", true, NXBLT_SMOOTH},
      {"copy, high", false, NXBLT_SMOOTH},
      {"alpha, high", false, NXBLT_SMOOTH | NXBLT_SRCALPHA}};
  for (const Case& c : cases) {
    auto src = MakeSurface(2, 2);
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 2; ++x) Px(*src, x, y) = (c.horizontal ? x : y) != 0 ? 0xFFFFFFFFu : 0xFF000000u;
    }
    auto dst = MakeSurface(4, 4);
    const NxRect dr = c.horizontal ? NxRect{kFar, 0, INT32_MAX, 4} : NxRect{0, kFar, 4, INT32_MAX};
    NxBlt b;
    b.flags = c.flags;
    ASSERT_TRUE(dst->Blt(&dr, src.get(), nullptr, &b)) << c.name;
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 4; ++x) {
        const uint32_t level = (c.horizontal ? x : y) == 0 ? 126 : 127;
        EXPECT_EQ(Px(*dst, x, y) & 0x00FFFFFFu, level * 0x010101u) << c.name << " at " << x << "," << y;
      }
    }
  }
}

}  // namespace
}  // namespace marl::engine::test
