// The dynamic loop against its per-pixel oracle. Every combination of the
// ten flags the loop reacts to, with every blend type, equal sizes and
// stretches, is drawn with random geometry (clipped, offset by an origin,
// partly outside the source, mirrored and flipped, stretched up and down,
// both memory orientations) through the composed pipeline at every kernel
// level, and must give the oracle's pixels exactly.
#include <gtest/gtest.h>

#include <random>

#include "engine/nx_dynamic_draw.h"
#include "engine_test_util.h"

namespace marl::engine::test {
namespace {

constexpr uint32_t kFlagBits[] = {NXBLT_OPACITY, NXBLT_DESTALPHA, NXBLT_COLOR,  NXBLT_TONE,  NXBLT_WRITEMASK,
                                  NXBLT_SRCALPHA, NXBLT_SMOOTH,   NXBLT_GRAY,   NXBLT_HFLIP, NXBLT_VFLIP};

int Range(std::mt19937& rng, int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<uint32_t>(hi - lo + 1)); }

struct Case {
  std::unique_ptr<CNxSurface> src, dst;
  NxRect dr, sr;
  NxBlt blt;
};

Case RandomCase(std::mt19937& rng, uint32_t flags, bool stretch) {
  Case c;
  const int sw = Range(rng, 1, 24), sh = Range(rng, 1, 24);
  c.src = MakeSurface(sw, rng() % 2 ? sh : -sh);
  FillRandom(*c.src, rng);
  const int dw = Range(rng, 1, 32), dh = Range(rng, 1, 32);
  c.dst = MakeSurface(dw, rng() % 2 ? dh : -dh);
  FillRandom(*c.dst, rng);
  if (rng() % 2) {
    const NxRect clip{Range(rng, -3, dw / 2), Range(rng, -3, dh / 2), Range(rng, dw / 2, dw + 3),
                      Range(rng, dh / 2, dh + 3)};
    c.dst->SetClipRect(&clip);
  }
  if (rng() % 3 == 0) c.dst->SetOrigin(Range(rng, -4, 4), Range(rng, -4, 4));
  // Source rectangles reach up to 3 pixels beyond the source on every side.
  c.sr.left = Range(rng, -3, sw);
  c.sr.top = Range(rng, -3, sh);
  c.sr.right = c.sr.left + Range(rng, 1, sw + 3);
  c.sr.bottom = c.sr.top + Range(rng, 1, sh + 3);
  if (rng() % 4 == 0) std::swap(c.sr.left, c.sr.right);   // mirrored by the rectangle itself
  if (rng() % 4 == 0) std::swap(c.sr.top, c.sr.bottom);   // flipped by the rectangle itself
  int w = std::abs(c.sr.right - c.sr.left), h = std::abs(c.sr.bottom - c.sr.top);
  if (stretch) {
    // Up, down, and occasionally just one axis.
    w = rng() % 4 == 0 ? w : Range(rng, 1, 40);
    h = rng() % 4 == 0 && w != std::abs(c.sr.right - c.sr.left) ? h : Range(rng, 1, 40);
  }
  c.dr.left = Range(rng, -6, dw);
  c.dr.top = Range(rng, -6, dh);
  c.dr.right = c.dr.left + w;
  c.dr.bottom = c.dr.top + h;
  NxBlt& b = c.blt;
  b.flags = flags;
  b.opacity = rng() % 5 == 0 ? 255 : rng() % 256;
  b.color = rng();
  b.writeMask = rng();
  b.gray = rng() % 256;
  for (auto& t : b.tone) t = static_cast<int16_t>(rng() % 256);
  return c;
}

void CheckCase(Case& c, uint32_t seed) {
  NxRect flipped = c.sr;
  if (c.blt.flags & NXBLT_HFLIP) std::swap(flipped.left, flipped.right);
  if (c.blt.flags & NXBLT_VFLIP) std::swap(flipped.top, flipped.bottom);
  auto expected = MakeSurface(c.dst->GetWidth(), c.dst->GetHeaderHeight());
  CopyPixels(*expected, *c.dst);
  expected->SetClipRect(&c.dst->GetClipRect());
  expected->SetOrigin(c.dst->GetOriginX(), c.dst->GetOriginY());
  const bool ok = NxDrawLocal::NxDynamicBltReference(expected.get(), c.dr, c.src.get(), flipped, c.blt);
  for (NxSimdLevel level : {NxSimdLevel::kScalar, NxSimdLevel::kSse2, NxSimdLevel::kAvx2}) {
    ScopedSimdLevel scoped(level);
    auto actual = MakeSurface(c.dst->GetWidth(), c.dst->GetHeaderHeight());
    CopyPixels(*actual, *c.dst);
    actual->SetClipRect(&c.dst->GetClipRect());
    actual->SetOrigin(c.dst->GetOriginX(), c.dst->GetOriginY());
    ASSERT_EQ(ok, actual->Blt(&c.dr, c.src.get(), &c.sr, &c.blt)) << "seed " << seed;
    const std::string diff = FirstDifference(*expected, *actual);
    ASSERT_TRUE(diff.empty()) << "seed " << seed << " level " << NxDrawLocal::NxSimdLevelName(level) << " flags "
                              << std::hex << c.blt.flags << ": " << diff;
  }
}

TEST(DynamicDiff, EveryFlagCombinationMatchesTheOracle) {
  uint32_t seed = 0;
  for (uint32_t bits = 0; bits < (1u << 10); ++bits) {
    uint32_t flags = NXBLT_DYNAMIC;
    for (int i = 0; i < 10; ++i) {
      if (bits & (1u << i)) flags |= kFlagBits[i];
    }
    for (uint32_t type = 0; type < 7; ++type) {
      for (bool stretch : {false, true}) {
        ++seed;
        std::mt19937 rng(seed);
        Case c = RandomCase(rng, flags | type, stretch);
        CheckCase(c, seed);
        if (HasFatalFailure()) return;
      }
    }
  }
}

// Larger surfaces, so that rows span many vectors and the group skips and
// the row reuse of stretches are exercised, with the sprite flag sets.
TEST(DynamicDiff, SpriteFlagSetsOnWideSurfaces) {
  const uint32_t sets[] = {0x80000830u, 0x80000810u, 0x80002820u, 0x80000810u | NXBLT_TONE | NXBLT_COLOR,
                           0x80000811u | NXBLT_HFLIP, 0x80000812u | NXBLT_GRAY, 0x80002830u | NXBLT_DESTALPHA};
  uint32_t seed = 100000;
  for (uint32_t flags : sets) {
    for (int i = 0; i < 6; ++i) {
      std::mt19937 rng(++seed);
      Case c;
      c.src = MakeSurface(Range(rng, 60, 130), -Range(rng, 10, 40));
      FillRandom(*c.src, rng);
      c.dst = MakeSurface(200, Range(rng, 10, 50));
      FillRandom(*c.dst, rng);
      c.sr = c.src->GetBounds();
      const int w = i % 2 ? c.src->GetWidth() : Range(rng, 20, 199);
      const int h = i % 2 ? c.src->GetHeight() : Range(rng, 5, 60);
      c.dr = {Range(rng, -10, 20), Range(rng, -5, 5), 0, 0};
      c.dr.right = c.dr.left + w;
      c.dr.bottom = c.dr.top + h;
      c.blt.flags = flags;
      c.blt.opacity = i % 3 == 0 ? 255 : rng() % 256;
      c.blt.color = rng();
      c.blt.gray = rng() % 256;
      for (auto& t : c.blt.tone) t = static_cast<int16_t>(rng() % 256);
      CheckCase(c, seed);
      if (HasFatalFailure()) return;
    }
  }
}

}  // namespace
}  // namespace marl::engine::test
