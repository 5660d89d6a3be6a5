// Batches of pieces (CNxSurface::BltPieces) against the same pieces drawn
// one BltAt at a time: random pieces from several sources (both row orders,
// an 8-bit one, the target itself, none), partly outside their source and
// the target, mirrored or empty rectangles, under a clip rectangle and an
// origin, with the flag sets of the map, sprites and plain draws, on every
// kernel level. Pixels and the result must be the same.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/nx_surface.h"
#include "engine_test_util.h"

namespace marl::engine::test {
namespace {

NxBlt RandomBlt(std::mt19937& rng) {
  static const uint32_t kFlagSets[] = {
      0x80000810u,  // the map's tiles: specialised loop, source alpha, opacity
      NXBLT_DYNAMIC | NXBLT_SRCALPHA | NXBLT_OPACITY | NXBLT_TONE | NXBLT_COLOR,
      NXBLT_DYNAMIC | NXBLT_SRCALPHA | NXBLT_OPACITY | NXBLT_GRAY | NXBLEND_ADD,
      NXBLT_DYNAMIC | NXBLT_SRCALPHA | NXBLT_DESTALPHA | NXBLT_OPACITY,
      NXBLT_DYNAMIC | NXBLT_OPACITY | NXBLEND_SUBTRACT,
      NXBLT_DYNAMIC | NXBLT_SRCALPHA | NXBLT_WRITEMASK,
      NXBLT_DYNAMIC | NXBLT_SRCALPHA | NXBLT_HFLIP,
      NXBLT_DYNAMIC | NXBLT_SRCALPHA | NXBLEND_MULTIPLY,
      NXBLT_SRCALPHA | NXBLT_OPACITY,  // a fixed operation, drawn piece by piece
  };
  NxBlt b;
  b.flags = kFlagSets[rng() % (sizeof kFlagSets / sizeof kFlagSets[0])];
  b.opacity = rng() % 3 == 0 ? 255 : rng() % 300;  // above 255 fails
  b.color = rng();
  b.writeMask = rng();
  b.gray = rng() % 256;
  for (int16_t& t : b.tone) t = static_cast<int16_t>(static_cast<int>(rng() % 600) - 300);
  return b;
}

void RunCase(uint32_t seed) {
  std::mt19937 rng(seed);
  auto target = MakeSurface(70, -50);
  FillRandom(*target, rng);
  auto expected = MakeSurface(70, -50);
  CopyPixels(*expected, *target);
  auto topDown = MakeSurface(48, -40), bottomUp = MakeSurface(40, 48), indexed = MakeSurface(16, 16, 8);
  FillRandom(*topDown, rng);
  FillRandom(*bottomUp, rng);
  FillRandom(*indexed, rng);

  const NxRect clip{static_cast<int32_t>(rng() % 20), static_cast<int32_t>(rng() % 20),
                    static_cast<int32_t>(30 + rng() % 45), static_cast<int32_t>(25 + rng() % 30)};
  const int originX = static_cast<int>(rng() % 21) - 10, originY = static_cast<int>(rng() % 21) - 10;
  for (CNxSurface* s : {target.get(), expected.get()}) {
    s->SetClipRect(&clip);
    s->SetOrigin(originX, originY);
  }

  std::vector<NxPiece> pieces(static_cast<size_t>(rng() % 40));
  for (NxPiece& p : pieces) {
    const uint32_t which = rng() % 12;
    // The target itself and the copy of it that the sequential draws see.
    p.src = which < 5 ? topDown.get() : which < 9 ? bottomUp.get() : which == 9 ? indexed.get() : which == 10
                                                                                        ? target.get()
                                                                                        : nullptr;
    const int32_t left = static_cast<int32_t>(rng() % 60) - 8, top = static_cast<int32_t>(rng() % 60) - 8;
    const int32_t w = static_cast<int32_t>(rng() % 34), h = static_cast<int32_t>(rng() % 34);
    p.sr = rng() % 8 == 0 ? NxRect{left + w, top, left, top + h} : NxRect{left, top, left + w, top + h};
    p.x = static_cast<int32_t>(rng() % 100) - 20;
    p.y = static_cast<int32_t>(rng() % 80) - 20;
  }
  const NxBlt b = RandomBlt(rng);

  bool expectedOk = true;
  for (const NxPiece& p : pieces) {
    CNxSurface* src = p.src == target.get() ? expected.get() : p.src;
    expectedOk = expected->BltAt(p.x, p.y, src, &p.sr, &b) && expectedOk;
  }
  const bool ok = target->BltPieces(pieces.data(), pieces.size(), &b);
  EXPECT_EQ(ok, expectedOk) << "seed " << seed;
  const std::string diff = FirstDifference(*expected, *target);
  ASSERT_TRUE(diff.empty()) << "seed " << seed << " flags " << std::hex << b.flags << ": " << diff;
}

TEST(BltPieces, SameAsOneDrawAfterAnother) {
  const NxSimdLevel levels[] = {NxSimdLevel::kScalar, NxSimdLevel::kSse2, NxSimdLevel::kAvx2};
  for (NxSimdLevel level : levels) {
    ScopedSimdLevel scoped(level);
    for (uint32_t seed = 1; seed <= 400; ++seed) {
      RunCase(seed);
      if (HasFatalFailure()) return;
    }
  }
}

TEST(BltPieces, NothingDrawnWithoutPiecesOrParameters) {
  auto target = MakeSurface(8, 8);
  std::mt19937 rng(3);
  FillRandom(*target, rng);
  auto before = MakeSurface(8, 8);
  CopyPixels(*before, *target);
  NxBlt b;
  b.flags = 0x80000810u;
  EXPECT_TRUE(target->BltPieces(nullptr, 0, &b));
  EXPECT_FALSE(target->BltPieces(nullptr, 0, nullptr));
  EXPECT_TRUE(FirstDifference(*before, *target).empty());
}

}  // namespace
}  // namespace marl::engine::test
