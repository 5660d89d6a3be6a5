// The lock of a surface's dynamic draw: draws from two threads into one
// destination (disjoint halves) must each run with their own loop and
// parameters, even when every draw rebuilds the cached loop, so that each
// half ends exactly as when the same draws are made one after the other.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/nx_dynamic_draw.h"
#include "engine_test_util.h"

namespace marl::engine::test {
namespace {

// More flag sets than the cache keeps, so that draws keep rebuilding loops.
constexpr uint32_t kFlagSets[] = {
    NXBLT_DYNAMIC | NXBLT_SRCALPHA,
    NXBLT_DYNAMIC | NXBLT_SRCALPHA | NXBLT_OPACITY | NXBLT_TONE,
    NXBLT_DYNAMIC | NXBLT_OPACITY | NXBLT_COLOR,
    NXBLT_DYNAMIC | NXBLT_SRCALPHA | NXBLT_GRAY | NXBLEND_ADD,
    NXBLT_DYNAMIC | NXBLT_SRCALPHA | NXBLT_OPACITY | NXBLEND_SUBTRACT,
    NXBLT_DYNAMIC | NXBLT_SRCALPHA | NXBLT_HFLIP,
};

// The draws of one half: each thread has its own opacity, colour and tone,
// so a draw that ran with the other thread's loop or words would show.
void DrawHalf(CNxSurface& dst, CNxSurface& src, int half, int count) {
  NxBlt b;
  b.opacity = half == 0 ? 90 : 200;
  b.color = half == 0 ? 0x80FF0000u : 0x4000FF40u;
  b.gray = half == 0 ? 40 : 200;
  for (int t = 0; t < 3; ++t) {
    b.tone[t] = static_cast<int16_t>(half == 0 ? 30 : 0);
    b.tone[4 + t] = static_cast<int16_t>(half == 0 ? 0 : 50);
  }
  for (int i = 0; i < count; ++i) {
    b.flags = kFlagSets[static_cast<size_t>(i + half) % std::size(kFlagSets)];
    const int x = (i * 7) % 40, y = half * 32 + (i * 3) % 16;
    const NxRect dr{x, y, x + 24, y + 16};
    const NxRect sr{0, 0, 24, 16};
    ASSERT_TRUE(dst.Blt(&dr, &src, &sr, &b));
  }
}

TEST(DrawLock, DrawsFromTwoThreadsStayApart) {
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    auto src0 = MakeSurface(24, -16), src1 = MakeSurface(24, 16);
    FillRandom(*src0, rng);
    FillRandom(*src1, rng);
    auto expected = MakeSurface(64, -64);
    FillRandom(*expected, rng);
    auto actual = MakeSurface(64, -64);
    CopyPixels(*actual, *expected);

    constexpr int kDraws = 3000;
    DrawHalf(*expected, *src0, 0, kDraws);
    DrawHalf(*expected, *src1, 1, kDraws);

    // Both start together, so that their draws overlap.
    std::atomic<int> ready{0};
    const auto run = [&](CNxSurface& src, int half) {
      ready.fetch_add(1);
      while (ready.load() < 2) std::this_thread::yield();
      DrawHalf(*actual, src, half, kDraws);
    };
    std::thread other(run, std::ref(*src1), 1);
    run(*src0, 0);
    other.join();
    EXPECT_EQ(FirstDifference(*expected, *actual), "");
  }
}

}  // namespace
}  // namespace marl::engine::test
