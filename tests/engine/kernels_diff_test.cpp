// Differential tests of the vector kernel tables against the scalar table:
// every blend kernel (all blend types and the destination-alpha composite, in
// every alpha mode), the stages, fill, mask merge and gather, on seeded
// random spans of every length up to a few vectors (to cover the tails).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "engine/nx_kernels.h"
#include "engine_test_util.h"

namespace marl::engine::test {
namespace {

using NxDrawLocal::NxKernels;
using NxDrawLocal::NxSpanParams;

NxSpanParams RandomParams(std::mt19937& rng) {
  NxSpanParams p;
  // Opacity 255 takes the kernels' own fast path; give it extra weight.
  p.opacity = rng() % 4 == 0 ? 255 : rng() % 256;
  p.color = rng();
  p.gray = rng() % 256;
  for (int i = 0; i < 4; ++i) {
    p.toneAdd[i] = static_cast<uint8_t>(rng());
    p.toneSub[i] = static_cast<uint8_t>(rng());
  }
  return p;
}

std::vector<uint32_t> RandomSpan(std::mt19937& rng, int n) {
  std::vector<uint32_t> v(static_cast<size_t>(n));
  // Runs of equal alpha class, so whole vectors are sometimes all clear or
  // all opaque and the group skips are taken.
  const int run = 1 + static_cast<int>(rng() % 9);
  uint32_t cls = 0;
  for (int i = 0; i < n; ++i) {
    if (i % run == 0) cls = rng() % 3;
    const uint32_t p = rng();
    v[i] = cls == 0 ? (p & 0x00FFFFFFu) : cls == 1 ? (p | 0xFF000000u) : p;
  }
  return v;
}

class KernelDiff : public ::testing::TestWithParam<NxSimdLevel> {
 protected:
  const NxKernels& scalar = NxDrawLocal::NxScalarKernels();
  const NxKernels& Vector() const {
    return GetParam() == NxSimdLevel::kAvx2 ? NxDrawLocal::NxAvx2Kernels() : NxDrawLocal::NxSse2Kernels();
  }
};

TEST_P(KernelDiff, BlendKernels) {
  const NxKernels& vec = Vector();
  for (int mode = 0; mode < NxDrawLocal::kNxAlphaModes; ++mode) {
    for (int slot = 0; slot < NxDrawLocal::kNxBlendSlots; ++slot) {
      for (uint32_t seed = 1; seed <= 60; ++seed) {
        std::mt19937 rng(seed * 7919 + static_cast<uint32_t>(mode * 16 + slot));
        const int n = static_cast<int>(seed % 37);
        const NxSpanParams p = RandomParams(rng);
        const std::vector<uint32_t> src = RandomSpan(rng, n);
        std::vector<uint32_t> a = RandomSpan(rng, n), b = a;
        scalar.blend[mode][slot](a.data(), src.data(), n, p);
        vec.blend[mode][slot](b.data(), src.data(), n, p);
        ASSERT_EQ(a, b) << "mode " << mode << " slot " << slot << " seed " << seed << " opacity " << p.opacity;
      }
    }
  }
}

// Every pair of opacity and source alpha, through the source-alpha blends:
// the vector effective alpha (a product and a division by 255 done with a
// multiply-high) must equal the table's rounded product everywhere.
TEST_P(KernelDiff, EveryOpacityAndSourceAlpha) {
  const NxKernels& vec = Vector();
  std::mt19937 rng(255);
  std::vector<uint32_t> src(256), base(256);
  for (uint32_t sa = 0; sa < 256; ++sa) {
    src[sa] = (sa << 24) | (rng() & 0x00FFFFFFu);
    base[sa] = rng();
  }
  for (int type = 0; type < 3; ++type) {
    for (uint32_t opacity = 0; opacity < 256; ++opacity) {
      NxSpanParams p;
      p.opacity = opacity;
      std::vector<uint32_t> a = base, b = base;
      scalar.blend[NxDrawLocal::kNxAlphaSource][type](a.data(), src.data(), 256, p);
      vec.blend[NxDrawLocal::kNxAlphaSource][type](b.data(), src.data(), 256, p);
      ASSERT_EQ(a, b) << "type " << type << " opacity " << opacity;
    }
  }
}

// The destination-alpha composite for every pair of destination and source
// alpha, each destination alpha over a whole row so that the vectors take
// the transparent-destination and untouched shortcuts as well as the table
// path, in every alpha mode and at a few opacities.
TEST_P(KernelDiff, DestAlphaEveryAlphaPair) {
  const NxKernels& vec = Vector();
  std::mt19937 rng(0xDE57);
  std::vector<uint32_t> src(256), base(256);
  for (uint32_t da = 0; da < 256; ++da) {
    for (uint32_t sa = 0; sa < 256; ++sa) {
      src[sa] = (sa << 24) | (rng() & 0x00FFFFFFu);
      base[sa] = (da << 24) | (rng() & 0x00FFFFFFu);
    }
    // Runs of clear source pixels over the row, so whole vectors of
    // effective alpha 0 occur too.
    for (uint32_t i = 96; i < 128; ++i) src[i] &= 0x00FFFFFFu;
    for (int mode = 0; mode < NxDrawLocal::kNxAlphaModes; ++mode) {
      for (uint32_t opacity : {255u, 254u, 128u, 1u, 0u}) {
        NxSpanParams p;
        p.opacity = opacity;
        std::vector<uint32_t> a = base, b = base;
        scalar.blend[mode][NxDrawLocal::kNxBlendDestAlpha](a.data(), src.data(), 256, p);
        vec.blend[mode][NxDrawLocal::kNxBlendDestAlpha](b.data(), src.data(), 256, p);
        ASSERT_EQ(a, b) << "mode " << mode << " destination alpha " << da << " opacity " << opacity;
      }
    }
  }
}

// Long random rows through the destination-alpha composite, with runs of
// transparent, opaque and partly transparent pixels on both sides.
TEST_P(KernelDiff, DestAlphaLongRows) {
  const NxKernels& vec = Vector();
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    std::mt19937 rng(seed * 31337);
    const int n = 64 + static_cast<int>(rng() % 600);
    const int mode = static_cast<int>(rng() % NxDrawLocal::kNxAlphaModes);
    const NxSpanParams p = RandomParams(rng);
    const std::vector<uint32_t> src = RandomSpan(rng, n);
    std::vector<uint32_t> a = RandomSpan(rng, n), b = a;
    scalar.blend[mode][NxDrawLocal::kNxBlendDestAlpha](a.data(), src.data(), n, p);
    vec.blend[mode][NxDrawLocal::kNxBlendDestAlpha](b.data(), src.data(), n, p);
    ASSERT_EQ(a, b) << "seed " << seed << " mode " << mode << " opacity " << p.opacity;
  }
}

// The fused loops (stages and blend in one pass) against the scalar stages
// run one after the other and then the scalar blend.
TEST_P(KernelDiff, FusedStagesAndBlend) {
  const NxKernels& vec = Vector();
  for (int stages = 1; stages < 8; ++stages) {
    for (int mode : {NxDrawLocal::kNxAlphaConst, NxDrawLocal::kNxAlphaSource}) {
      for (int type = 0; type < 3; ++type) {
        ASSERT_NE(vec.fused[stages][mode][type], nullptr);
        for (uint32_t seed = 1; seed <= 40; ++seed) {
          std::mt19937 rng(seed * 104729 + static_cast<uint32_t>(stages * 64 + mode * 8 + type));
          const int n = static_cast<int>(rng() % 70);
          const NxSpanParams p = RandomParams(rng);
          const std::vector<uint32_t> src = RandomSpan(rng, n);
          std::vector<uint32_t> prepared = src;
          if (stages & 1) scalar.gray(prepared.data(), prepared.data(), n, p);
          if (stages & 2) scalar.tone(prepared.data(), prepared.data(), n, p);
          if (stages & 4) scalar.color(prepared.data(), prepared.data(), n, p);
          std::vector<uint32_t> expected = RandomSpan(rng, n), actual = expected;
          scalar.blend[mode][type](expected.data(), prepared.data(), n, p);
          const std::vector<uint32_t> before = src;
          vec.fused[stages][mode][type](actual.data(), src.data(), n, p);
          ASSERT_EQ(expected, actual) << "stages " << stages << " mode " << mode << " type " << type
                                      << " seed " << seed << " opacity " << p.opacity;
          ASSERT_EQ(src, before) << "the source is read only";
        }
      }
    }
  }
}

TEST_P(KernelDiff, StagesFillMergeGather) {
  const NxKernels& vec = Vector();
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    std::mt19937 rng(seed);
    const int n = static_cast<int>(seed % 41);
    const NxSpanParams p = RandomParams(rng);
    const std::vector<uint32_t> in = RandomSpan(rng, n);
    for (auto stage : {&NxKernels::gray, &NxKernels::tone, &NxKernels::color}) {
      std::vector<uint32_t> a(in.size()), b(in.size());
      (scalar.*stage)(a.data(), in.data(), n, p);
      (vec.*stage)(b.data(), in.data(), n, p);
      ASSERT_EQ(a, b) << "seed " << seed;
      // In place gives the same result.
      std::vector<uint32_t> c = in;
      (vec.*stage)(c.data(), c.data(), n, p);
      ASSERT_EQ(a, c) << "seed " << seed;
      // Allowed to skip clear pixels: every visible pixel is still prepared.
      NxSpanParams skipping = p;
      skipping.skipClear = true;
      std::vector<uint32_t> e(in.size());
      (vec.*stage)(e.data(), in.data(), n, skipping);
      for (int i = 0; i < n; ++i) {
        if (in[i] >> 24) {
          ASSERT_EQ(a[i], e[i]) << "seed " << seed << " pixel " << i;
        }
      }
    }
    std::vector<uint32_t> fa(n + 1, 7), fb(n + 1, 7);
    scalar.fill(fa.data(), n, p.color);
    vec.fill(fb.data(), n, p.color);
    ASSERT_EQ(fa, fb) << "seed " << seed;
    std::vector<uint32_t> ma = RandomSpan(rng, n), mb = ma;
    const uint32_t mask = rng();
    scalar.maskMerge(ma.data(), in.data(), n, mask);
    vec.maskMerge(mb.data(), in.data(), n, mask);
    ASSERT_EQ(ma, mb) << "seed " << seed;
    std::vector<int32_t> index(static_cast<size_t>(n));
    for (auto& i : index) i = n > 0 ? static_cast<int32_t>(rng() % n) : 0;
    std::vector<uint32_t> ga(n), gb(n);
    scalar.gather(ga.data(), in.data(), index.data(), n);
    vec.gather(gb.data(), in.data(), index.data(), n);
    ASSERT_EQ(ga, gb) << "seed " << seed;
  }
}

// Long spans take the string store: exactly n pixels are written, whatever
// the alignment of the start.
// The rows form of the source-alpha blends against the scalar stages and
// blend run row by row, on rectangles whose rows are laid out forwards or
// backwards in memory with gaps between them.
TEST_P(KernelDiff, SourceRowsBlend) {
  const NxKernels& vec = Vector();
  for (int stages = 0; stages < 8; ++stages) {
    for (int type = 0; type < 3; ++type) {
      ASSERT_NE(vec.sourceRows[stages][type], nullptr);
      for (uint32_t seed = 1; seed <= 30; ++seed) {
        std::mt19937 rng(seed * 15485863u + static_cast<uint32_t>(stages * 8 + type));
        const int n = static_cast<int>(rng() % 45), h = static_cast<int>(rng() % 7);
        const int dPitch = n + static_cast<int>(rng() % 5), sPitch = n + static_cast<int>(rng() % 5);
        const bool dBack = rng() % 2 == 0, sBack = rng() % 2 == 0;
        const NxSpanParams p = RandomParams(rng);
        const std::vector<uint32_t> src = RandomSpan(rng, sPitch * std::max(h, 1));
        std::vector<uint32_t> expected = RandomSpan(rng, dPitch * std::max(h, 1)), actual = expected;
        const int dFirst = dBack ? (h - 1) * dPitch : 0, sFirst = sBack ? (h - 1) * sPitch : 0;
        const ptrdiff_t dStep = (dBack ? -dPitch : dPitch) * 4, sStep = (sBack ? -sPitch : sPitch) * 4;
        for (int y = 0; y < h; ++y) {
          std::vector<uint32_t> prepared(src.begin() + sFirst + y * sStep / 4,
                                         src.begin() + sFirst + y * sStep / 4 + n);
          if (stages & 1) scalar.gray(prepared.data(), prepared.data(), n, p);
          if (stages & 2) scalar.tone(prepared.data(), prepared.data(), n, p);
          if (stages & 4) scalar.color(prepared.data(), prepared.data(), n, p);
          scalar.blend[NxDrawLocal::kNxAlphaSource][type](expected.data() + dFirst + y * dStep / 4, prepared.data(),
                                                           n, p);
        }
        const std::vector<uint32_t> before = src;
        if (h > 0) {
          vec.sourceRows[stages][type](reinterpret_cast<uint8_t*>(actual.data() + dFirst), dStep,
                                       reinterpret_cast<const uint8_t*>(src.data() + sFirst), sStep, n, h, p);
        }
        ASSERT_EQ(expected, actual) << "stages " << stages << " type " << type << " seed " << seed << " opacity "
                                    << p.opacity << " size " << n << " x " << h;
        ASSERT_EQ(src, before) << "the source is read only";
      }
    }
  }
}

TEST_P(KernelDiff, LongFills) {
  const NxKernels& vec = Vector();
  for (int n : {2047, 2048, 2049, 5003, 70000}) {
    for (int offset : {0, 1, 3}) {
      std::vector<uint32_t> a(static_cast<size_t>(n + 8), 7), b = a;
      scalar.fill(a.data() + offset, n, 0xDEADBEEFu);
      vec.fill(b.data() + offset, n, 0xDEADBEEFu);
      ASSERT_EQ(a, b) << "n " << n << " offset " << offset;
    }
  }
}

TEST_P(KernelDiff, SmoothPasses) {
  const NxKernels& vec = Vector();
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    std::mt19937 rng(seed);
    const int n = static_cast<int>(seed % 23);
    const int width = 16;
    const std::vector<uint32_t> row = RandomSpan(rng, width);
    const int dx = rng() % 2 ? 1 : -1;
    std::vector<int32_t> column(static_cast<size_t>(n));
    std::vector<uint8_t> weight(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      column[i] = dx > 0 ? static_cast<int32_t>(rng() % (width - 1)) : 1 + static_cast<int32_t>(rng() % (width - 1));
      weight[i] = static_cast<uint8_t>(rng());
    }
    for (bool fill : {false, true}) {
      std::vector<uint32_t> oa(n), ob(n), ca(n, 5), cb(n, 5);
      scalar.smoothRow(oa.data(), ca.data(), row.data(), column.data(), weight.data(), dx, n, fill);
      vec.smoothRow(ob.data(), cb.data(), row.data(), column.data(), weight.data(), dx, n, fill);
      ASSERT_EQ(oa, ob) << "seed " << seed << " fill " << fill;
      ASSERT_EQ(ca, cb) << "seed " << seed << " fill " << fill;
      const std::vector<uint32_t> top = RandomSpan(rng, n), bottom = RandomSpan(rng, n);
      std::vector<uint32_t> tc(n), bc(n);
      for (int i = 0; i < n; ++i) {
        tc[i] = rng() % 3 == 0 ? 0xFFFFFFFFu : 0;
        bc[i] = rng() % 3 == 0 ? 0xFFFFFFFFu : 0;
      }
      const uint32_t w = rng() % 256;
      scalar.smoothMix(oa.data(), top.data(), bottom.data(), tc.data(), bc.data(), n, w, fill);
      vec.smoothMix(ob.data(), top.data(), bottom.data(), tc.data(), bc.data(), n, w, fill);
      ASSERT_EQ(oa, ob) << "seed " << seed << " fill " << fill;
    }
  }
}

TEST(SimdLevel, EnvironmentNamesNeverRaiseTheLevel) {
  using L = NxSimdLevel;
  struct Case { const char* name; L best; L want; };
  const Case cases[] = {{nullptr, L::kAvx2, L::kAvx2}, {"scalar", L::kAvx2, L::kScalar}, {"sse2", L::kAvx2, L::kSse2},
                        {"avx2", L::kSse2, L::kSse2}, {"avx2", L::kAvx2, L::kAvx2}, {"fast", L::kSse2, L::kSse2},
                        {"sse2", L::kScalar, L::kScalar}};
  for (const Case& c : cases) {
    EXPECT_EQ(NxDrawLocal::NxSimdLevelFromName(c.name, c.best), c.want) << (c.name ? c.name : "none");
  }
  // Forcing a level the processor lacks lowers it.
  const NxSimdLevel before = NxDrawLocal::NxGetSimdLevel();
  const NxSimdLevel set = NxDrawLocal::NxSetSimdLevel(NxSimdLevel::kAvx2);
  EXPECT_EQ(set, NxDrawLocal::NxCpuHasAvx2() ? NxSimdLevel::kAvx2 : NxSimdLevel::kSse2);
  NxDrawLocal::NxSetSimdLevel(before);
}

INSTANTIATE_TEST_SUITE_P(Levels, KernelDiff, ::testing::ValuesIn(VectorLevels()),
                         [](const auto& info) { return std::string(NxDrawLocal::NxSimdLevelName(info.param)); });

}  // namespace
}  // namespace marl::engine::test
