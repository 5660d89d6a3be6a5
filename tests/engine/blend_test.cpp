// The per-pixel formulas through the drawing operations: blend types,
// effective alpha, destination alpha, gray, tone and colour, with the values
// worked out by hand from the definitions.
#include <gtest/gtest.h>

#include "engine/nx_dynamic_draw.h"
#include "engine/nx_pixel.h"
#include "engine_test_util.h"

namespace marl::engine::test {
namespace {

uint32_t Rgb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return NxPack(b, g, r, a); }

// Draws one source pixel onto one destination pixel and returns the result.
uint32_t DrawOne(uint32_t d, uint32_t s, const NxBlt& b) {
  auto src = MakeSurface(1, 1), dst = MakeSurface(1, 1);
  Px(*src, 0, 0) = s;
  Px(*dst, 0, 0) = d;
  EXPECT_TRUE(dst->Blt(nullptr, src.get(), nullptr, &b));
  return Px(*dst, 0, 0);
}

TEST(Blend, BlendTypesByHand) {
  struct Case { uint32_t type; uint32_t opacity; uint32_t want; };
  // d = 100, s = 200 in every colour channel; the destination alpha is 0x40.
  const Case cases[] = {
      {0, 255, 200}, {1, 255, 255}, {2, 255, 0}, {3, 255, 78}, {4, 255, 222}, {5, 255, 200}, {6, 255, 100},
      {0, 127, 150}, {1, 127, 200}, {2, 127, 0}, {3, 127, 89}, {4, 127, 161}, {5, 127, 150}, {6, 127, 100},
      {0, 0, 100},   {1, 1, 101},   {0, 1, 100},
  };
  for (const Case& c : cases) {
    for (uint32_t extra : {0u, NXBLT_DYNAMIC, NXBLT_FORCEBLEND}) {
      NxBlt b;
      b.flags = c.type | NXBLT_OPACITY | extra;
      b.opacity = c.opacity;
      const uint32_t got = DrawOne(Rgb(0x40, 100, 100, 100), Rgb(0x99, 200, 200, 200), b);
      // An opaque normal draw without forced blending is a plain copy,
      // alpha included.
      const bool copy = c.type == 0 && c.opacity == 255 && extra == 0;
      EXPECT_EQ(got, Rgb(copy ? 0x99 : 0x40, c.want, c.want, c.want))
          << "type " << c.type << " opacity " << c.opacity << " flags " << std::hex << extra;
    }
  }
}

TEST(Blend, MixFloorsNegativeSteps) {
  // 101 + floor(-1 * 128 / 256) = 100 (a truncating division would keep 101).
  NxBlt b;
  b.flags = NXBLT_OPACITY | NXBLT_DYNAMIC;
  b.opacity = 127;
  EXPECT_EQ(DrawOne(Rgb(0, 101, 101, 101), Rgb(0, 100, 100, 100), b), Rgb(0, 100, 100, 100));
}

TEST(Blend, EffectiveAlphaOfSourceAlphaAndOpacity) {
  NxBlt b;
  b.flags = NXBLT_SRCALPHA | NXBLT_OPACITY | NXBLT_DYNAMIC;
  b.opacity = 128;
  // a = mul[128][255] = 128, F = 129: 0 + floor(255 * 129 / 256) = 128.
  EXPECT_EQ(DrawOne(Rgb(255, 0, 0, 0), Rgb(255, 255, 255, 255), b), Rgb(255, 128, 128, 128));
  // a = mul[1][1] = 0: nothing changes.
  b.opacity = 1;
  EXPECT_EQ(DrawOne(Rgb(7, 9, 9, 9), Rgb(1, 255, 255, 255), b), Rgb(7, 9, 9, 9));
  // Effective alpha 1 gives F = 2: 0 + floor(255 * 2 / 256) = 1.
  b.opacity = 255;
  EXPECT_EQ(DrawOne(Rgb(0, 0, 0, 0), Rgb(1, 255, 255, 255), b), Rgb(0, 1, 1, 1));
}

TEST(Blend, DestinationAlphaComposite) {
  const uint32_t halfRed = Rgb(128, 255, 0, 0);
  NxBlt b;
  for (uint32_t dyn : {0u, NXBLT_DYNAMIC}) {
    b.flags = NXBLT_SRCALPHA | NXBLT_DESTALPHA | dyn;
    EXPECT_EQ(DrawOne(0, halfRed, b), halfRed);
    b.flags = NXBLT_SRCALPHA | dyn;
    EXPECT_EQ(DrawOne(0, halfRed, b), Rgb(0, 128, 0, 0));
    // Onto an opaque destination the alpha stays 255: U[255][a] = 255.
    b.flags = NXBLT_SRCALPHA | NXBLT_DESTALPHA | dyn;
    EXPECT_EQ(DrawOne(Rgb(255, 0, 0, 0), halfRed, b) >> 24, 255u);
  }
  // Without source alpha the opacity itself is the composite's alpha.
  b.flags = NXBLT_OPACITY | NXBLT_DESTALPHA | NXBLT_DYNAMIC;
  b.opacity = 100;
  EXPECT_EQ(DrawOne(0, Rgb(255, 10, 20, 30), b), Rgb(100, 10, 20, 30));
  // da = 51, a = 30: W = 101 (one below the exact quotient), U = 51 + 30 * 204 / 255 = 75.
  b.opacity = 30;
  const uint32_t got = DrawOne(Rgb(51, 0, 0, 0), Rgb(0, 255, 255, 255), b);
  EXPECT_EQ(got, Rgb(75, 101, 101, 101));
}

TEST(Blend, AddWithDestinationAlphaIsRoutedOrIgnored) {
  NxBlt b;
  b.flags = NXBLEND_ADD | NXBLT_DESTALPHA;  // OpacityBltToAlpha accepts only normal blending
  auto src = MakeSurface(1, 1), dst = MakeSurface(1, 1);
  EXPECT_FALSE(dst->Blt(nullptr, src.get(), nullptr, &b));
  b.flags |= NXBLT_SRCALPHA;  // AlphaBltToAlpha
  EXPECT_FALSE(dst->Blt(nullptr, src.get(), nullptr, &b));
  // The dynamic loop drops destination alpha for blend types other than 0.
  b.flags = NXBLEND_ADD | NXBLT_DESTALPHA | NXBLT_SRCALPHA | NXBLT_DYNAMIC;
  NxBlt plain = b;
  plain.flags &= ~NXBLT_DESTALPHA;
  EXPECT_EQ(DrawOne(Rgb(0, 100, 0, 50), Rgb(200, 80, 90, 100), b),
            DrawOne(Rgb(0, 100, 0, 50), Rgb(200, 80, 90, 100), plain));
}

TEST(Blend, GrayToneAndColourStages) {
  NxBlt b;
  b.flags = NXBLT_DYNAMIC | NXBLT_GRAY;
  b.gray = 255;
  EXPECT_EQ(DrawOne(0, Rgb(255, 255, 0, 0), b), Rgb(0, 76, 76, 76));
  b.gray = 0;
  EXPECT_EQ(DrawOne(0, Rgb(255, 255, 0, 0), b), Rgb(0, 255, 0, 0));

  b = NxBlt();
  b.flags = NXBLT_DYNAMIC | NXBLT_TONE;
  b.tone[2] = 255;  // red add
  EXPECT_EQ(DrawOne(0, Rgb(255, 10, 20, 30), b), Rgb(0, 255, 20, 30));
  b.tone[2] = 100;
  b.tone[6] = 50;  // red subtract, applied after the add
  EXPECT_EQ(DrawOne(0, Rgb(255, 200, 20, 30), b), Rgb(0, 205, 20, 30));

  b = NxBlt();
  b.flags = NXBLT_DYNAMIC | NXBLT_COLOR;
  b.color = Rgb(255, 1, 2, 3);
  EXPECT_EQ(DrawOne(0, Rgb(255, 200, 100, 50), b), Rgb(0, 1, 2, 3));
  b.color = Rgb(0, 1, 2, 3);
  EXPECT_EQ(DrawOne(0, Rgb(255, 200, 100, 50), b), Rgb(0, 200, 100, 50));
}

TEST(Blend, ClearSourceChangesNothingOrOnlyClearDestinations) {
  auto src = MakeSurface(2, 1), dst = MakeSurface(2, 1);
  Px(*src, 0, 0) = Rgb(0, 10, 20, 30);
  Px(*src, 1, 0) = Rgb(0, 40, 50, 60);
  Px(*dst, 0, 0) = Rgb(0, 1, 1, 1);
  Px(*dst, 1, 0) = Rgb(200, 2, 2, 2);
  NxBlt b;
  b.flags = NXBLT_DYNAMIC | NXBLT_SRCALPHA;
  ASSERT_TRUE(dst->Blt(nullptr, src.get(), nullptr, &b));
  EXPECT_EQ(Px(*dst, 0, 0), Rgb(0, 1, 1, 1));
  EXPECT_EQ(Px(*dst, 1, 0), Rgb(200, 2, 2, 2));
  b.flags |= NXBLT_DESTALPHA;
  ASSERT_TRUE(dst->Blt(nullptr, src.get(), nullptr, &b));
  EXPECT_EQ(Px(*dst, 0, 0), Rgb(0, 10, 20, 30));  // W[0][0] = 255: colours taken, alpha U[0][0] = 0
  EXPECT_EQ(Px(*dst, 1, 0), Rgb(200, 2, 2, 2));
}

TEST(Blend, WriteMaskKeepsMaskedBits) {
  NxBlt b;
  b.flags = NXBLT_DYNAMIC | NXBLT_WRITEMASK;
  b.writeMask = 0x00FF00FF;
  EXPECT_EQ(DrawOne(0x11223344, 0xFFAABBCC, b), 0x11AA33CCu);
  b.flags = NXBLT_WRITEMASK;  // MaskBlt copies the source word through the mask
  EXPECT_EQ(DrawOne(0x11223344, 0xFFAABBCC, b), 0x11AA33CCu);
}

TEST(Blend, MirroredStretchReadsFromTheRightAndRebuildsTheLoop) {
  auto src = MakeSurface(3, 1);
  for (int x = 0; x < 3; ++x) Px(*src, x, 0) = 0xFF000000u | static_cast<uint32_t>(x + 1);
  auto dst = MakeSurface(6, 1);
  NxBlt b;
  b.flags = NXBLT_DYNAMIC | NXBLT_HFLIP;
  const NxRect dr{0, 0, 6, 1};
  ASSERT_TRUE(dst->Blt(&dr, src.get(), nullptr, &b));
  const uint32_t want[] = {3, 3, 2, 2, 1, 1};
  for (int x = 0; x < 6; ++x) EXPECT_EQ(Px(*dst, x, 0) & 0xFF, want[x]) << x;
  auto* dyn = static_cast<NxDrawLocal::CNxDynamicDraw32*>(dst->GetDynamicDraw());
  const int builds = dyn->BuildCount();
  ASSERT_TRUE(dst->Blt(&dr, src.get(), nullptr, &b));
  EXPECT_EQ(dyn->BuildCount(), builds);  // same key: reused
  b.flags &= ~NXBLT_HFLIP;
  ASSERT_TRUE(dst->Blt(&dr, src.get(), nullptr, &b));
  EXPECT_EQ(dyn->BuildCount(), builds + 1);  // only the mirror state changed
}

}  // namespace
}  // namespace marl::engine::test
