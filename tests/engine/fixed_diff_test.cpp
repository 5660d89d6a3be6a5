// The fixed operations drawn at every kernel level: random flag sets of the
// routing table (source alpha, opacity, destination alpha, masks, solid
// colours, smoothing with and without the cut, forced blending, flips, every
// blend type), random geometry and 32- or 8-bit sources. The scalar level,
// built from the formulas alone, is the reference.
#include <gtest/gtest.h>

#include <random>

#include "engine_test_util.h"

namespace marl::engine::test {
namespace {

int Range(std::mt19937& rng, int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<uint32_t>(hi - lo + 1)); }

TEST(FixedDiff, VectorLevelsMatchScalar) {
  constexpr uint32_t kBits[] = {NXBLT_SRCALPHA, NXBLT_OPACITY, NXBLT_DESTALPHA,  NXBLT_WRITEMASK,
                                NXBLT_SMOOTH,   NXBLT_SMOOTHCUT, NXBLT_FORCEBLEND, NXBLT_SOLIDCOLOR,
                                NXBLT_HFLIP,    NXBLT_VFLIP};
  for (uint32_t seed = 1; seed <= 3000; ++seed) {
    std::mt19937 rng(seed);
    uint32_t flags = rng() % 7;
    for (uint32_t bit : kBits) {
      if (rng() % 3 == 0) flags |= bit;
    }
    const int depth = rng() % 5 == 0 ? 8 : 32;
    const int sw = Range(rng, 1, 40), sh = Range(rng, 1, 12);
    auto src = MakeSurface(sw, rng() % 2 ? sh : -sh, depth);
    FillRandom(*src, rng);
    const int dw = Range(rng, 1, 48), dh = Range(rng, 1, 14);
    auto base = MakeSurface(dw, rng() % 2 ? dh : -dh);
    FillRandom(*base, rng);
    NxRect sr{Range(rng, -2, sw - 1), Range(rng, -2, sh - 1), 0, 0};
    sr.right = sr.left + Range(rng, 1, sw + 2);
    sr.bottom = sr.top + Range(rng, 1, sh + 2);
    NxRect dr{Range(rng, -4, dw - 1), Range(rng, -4, dh - 1), 0, 0};
    const bool stretch = rng() % 3 == 0;
    dr.right = dr.left + (stretch ? Range(rng, 1, 60) : sr.right - sr.left);
    dr.bottom = dr.top + (stretch ? Range(rng, 1, 20) : sr.bottom - sr.top);
    NxBlt b;
    b.flags = flags;
    b.opacity = rng() % 4 == 0 ? 255 : rng() % 256;
    b.color = rng();
    b.writeMask = rng();

    auto run = [&](NxSimdLevel level, bool& ok) {
      ScopedSimdLevel scoped(level);
      auto dst = MakeSurface(dw, base->GetHeaderHeight());
      CopyPixels(*dst, *base);
      ok = dst->Blt(&dr, src.get(), &sr, &b);
      return dst;
    };
    bool okScalar = false;
    auto expected = run(NxSimdLevel::kScalar, okScalar);
    for (NxSimdLevel level : VectorLevels()) {
      bool ok = false;
      auto actual = run(level, ok);
      ASSERT_EQ(ok, okScalar) << "seed " << seed;
      const std::string diff = FirstDifference(*expected, *actual);
      ASSERT_TRUE(diff.empty()) << "seed " << seed << " level " << NxDrawLocal::NxSimdLevelName(level)
                                << " flags " << std::hex << flags << ": " << diff;
    }
  }
}

}  // namespace
}  // namespace marl::engine::test
