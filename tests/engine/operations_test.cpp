// The fixed drawing operations reached through CNxSurface::Blt, FillRect and
// Filter: fills, coverage draws, masks, smoothing and its transparent-texel
// fill, rule transitions, blurs, the filters with their integer HLS, the
// 8-bit subset, and the documented failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "engine/nx_hls.h"
#include "engine/nx_pixel.h"
#include "engine_test_util.h"

namespace marl::engine::test {
namespace {

uint32_t Rgb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return NxPack(b, g, r, a); }

TEST(Operations, BlendFillRectOnWhite) {
  auto dst = MakeSurface(2, 2);
  dst->FillRect(nullptr, 0x80FFFFFF);
  NxBlt b;
  b.flags = NXBLT_SOLIDCOLOR;
  b.color = Rgb(128, 255, 0, 0);
  ASSERT_TRUE(dst->Blt(nullptr, nullptr, nullptr, &b));
  EXPECT_EQ(Px(*dst, 1, 1), Rgb(0x80, 255, 126, 126));
  // Colour alpha 255 with the normal blend is a plain fill, alpha included.
  b.color = Rgb(255, 1, 2, 3);
  ASSERT_TRUE(dst->Blt(nullptr, nullptr, nullptr, &b));
  EXPECT_EQ(Px(*dst, 0, 0), Rgb(255, 1, 2, 3));
  // Alpha 0 draws nothing.
  b.color = Rgb(0, 9, 9, 9);
  ASSERT_TRUE(dst->Blt(nullptr, nullptr, nullptr, &b));
  EXPECT_EQ(Px(*dst, 0, 0), Rgb(255, 1, 2, 3));
}

TEST(Operations, MaskFillAndFillToAlpha) {
  auto dst = MakeSurface(1, 1);
  Px(*dst, 0, 0) = 0x11223344;
  NxBlt b;
  b.flags = NXBLT_SOLIDCOLOR | NXBLT_WRITEMASK;
  b.color = 0xAABBCCDD;
  b.writeMask = 0xFF0000FF;
  ASSERT_TRUE(dst->Blt(nullptr, nullptr, nullptr, &b));
  EXPECT_EQ(Px(*dst, 0, 0), 0xAA2233DDu);
  Px(*dst, 0, 0) = 0;
  b.flags = NXBLT_SOLIDCOLOR | NXBLT_DESTALPHA;
  b.color = Rgb(128, 255, 0, 0);
  ASSERT_TRUE(dst->Blt(nullptr, nullptr, nullptr, &b));
  EXPECT_EQ(Px(*dst, 0, 0), Rgb(128, 255, 0, 0));
  b.flags |= NXBLEND_ADD;
  EXPECT_FALSE(dst->Blt(nullptr, nullptr, nullptr, &b));
}

TEST(Operations, ColorBltUsesCoverageTimesColourAlpha) {
  auto mask = MakeSurface(3, 1, 8);
  mask->Row(0)[0] = 0;
  mask->Row(0)[1] = 128;
  mask->Row(0)[2] = 255;
  auto dst = MakeSurface(3, 1);
  NxBlt b;
  b.flags = NXBLT_SOLIDCOLOR | NXBLT_SRCALPHA;
  b.color = Rgb(255, 255, 255, 255);
  ASSERT_TRUE(dst->Blt(nullptr, mask.get(), nullptr, &b));
  EXPECT_EQ(Px(*dst, 0, 0), 0u);
  EXPECT_EQ(Px(*dst, 1, 0), Rgb(0, 128, 128, 128));  // a = 128, F = 129
  EXPECT_EQ(Px(*dst, 2, 0), Rgb(0, 255, 255, 255));
  // With destination alpha the coverage becomes the alpha of a clear pixel.
  auto clear = MakeSurface(3, 1);
  b.flags |= NXBLT_DESTALPHA;
  ASSERT_TRUE(clear->Blt(nullptr, mask.get(), nullptr, &b));
  EXPECT_EQ(Px(*clear, 1, 0), Rgb(128, 255, 255, 255));
  // The mask must be 8-bit and of the destination's size.
  auto wrong = MakeSurface(3, 1);
  EXPECT_FALSE(dst->Blt(nullptr, wrong.get(), nullptr, &b));
  const NxRect big{0, 0, 2, 1};
  EXPECT_FALSE(dst->Blt(&big, mask.get(), nullptr, &b));
}

TEST(Operations, MaskBltFromCoverageWritesOneChannel) {
  auto mask = MakeSurface(1, 1, 8);
  mask->Row(0)[0] = 0x5A;
  auto dst = MakeSurface(1, 1);
  Px(*dst, 0, 0) = 0x11223344;
  NxBlt b;
  b.flags = NXBLT_WRITEMASK;
  b.writeMask = 0xFF000000;
  ASSERT_TRUE(dst->Blt(nullptr, mask.get(), nullptr, &b));
  EXPECT_EQ(Px(*dst, 0, 0), 0x5A223344u);
}

// 2 x 2 source: opaque red beside clear green. Stretched to 4 x 4, pixel
// (2, 0) samples the pair at weight 128.
struct FringeCase {
  uint32_t flags;
  uint32_t want;
};

TEST(Operations, SmoothTransparentTexelFill) {
  auto src = MakeSurface(2, 2);
  for (int y = 0; y < 2; ++y) {
    Px(*src, 0, y) = Rgb(255, 255, 0, 0);
    Px(*src, 1, y) = Rgb(0, 0, 255, 0);
  }
  const FringeCase cases[] = {
      // Fill: the clear texel takes red; alpha 127 over black gives red 127.
      {NXBLT_SRCALPHA | NXBLT_SMOOTH, Rgb(0, 127, 0, 0)},
      {NXBLT_SRCALPHA | NXBLT_SMOOTH | NXBLT_DYNAMIC, Rgb(0, 127, 0, 0)},
      // No fill, cut factor F3(127) = 128: (127, 127, 0) at factor 128.
      {NXBLT_SRCALPHA | NXBLT_SMOOTH | NXBLT_SMOOTHCUT, Rgb(0, 63, 63, 0)},
      // Nearest: source pixel floor(2 * 2 / 4) = 1, clear.
      {NXBLT_SRCALPHA, 0},
  };
  for (const FringeCase& c : cases) {
    auto dst = MakeSurface(4, 4);
    const NxRect dr{0, 0, 4, 4};
    NxBlt b;
    b.flags = c.flags;
    ASSERT_TRUE(dst->Blt(&dr, src.get(), nullptr, &b));
    EXPECT_EQ(Px(*dst, 2, 0), c.want) << std::hex << c.flags;
  }
}

TEST(Operations, SmoothingIsDroppedForThinSourcesAndHalvingShrinks) {
  struct Case { int sw, sh, dw, dh; };
  for (const Case c : {Case{1, 4, 9, 9}, Case{100, 3, 50, 7}, Case{100, 3, 40, 7}, Case{5, 100, 9, 50}}) {
    auto src = MakeSurface(c.sw, c.sh);
    std::mt19937 rng(static_cast<uint32_t>(c.sw * 1000 + c.dw));
    FillRandom(*src, rng);
    const NxRect dr{0, 0, c.dw, c.dh};
    for (uint32_t base : {NXBLT_SRCALPHA, NXBLT_SRCALPHA | NXBLT_DYNAMIC, NXBLT_OPACITY | NXBLT_DYNAMIC}) {
      auto smooth = MakeSurface(c.dw, c.dh), nearest = MakeSurface(c.dw, c.dh);
      NxBlt b;
      b.flags = base;
      b.opacity = 200;
      ASSERT_TRUE(nearest->Blt(&dr, src.get(), nullptr, &b));
      b.flags |= NXBLT_SMOOTH;
      ASSERT_TRUE(smooth->Blt(&dr, src.get(), nullptr, &b));
      EXPECT_EQ(FirstDifference(*smooth, *nearest), "") << c.sw << "x" << c.sh << " -> " << c.dw;
    }
  }
}

TEST(Operations, RuleLevels) {
  auto src = MakeSurface(4, 1);
  for (int x = 0; x < 4; ++x) Px(*src, x, 0) = Rgb(255, 200, 200, 200);
  auto rule = MakeSurface(4, 1, 8);
  const uint8_t r[4] = {0, 42, 43, 255};
  for (int x = 0; x < 4; ++x) rule->Row(0)[x] = r[x];
  NxBlt b;
  b.flags = NXBLT_RULE;
  b.ruleSurface = rule.get();
  // Level 300, vague 0: rule values below 43 give weight 0, others 255.
  b.color = 300;
  auto dst = MakeSurface(4, 1);
  ASSERT_TRUE(dst->Blt(nullptr, src.get(), nullptr, &b));
  const uint32_t want300[4] = {0, 0, Rgb(0, 200, 200, 200), Rgb(0, 200, 200, 200)};
  for (int x = 0; x < 4; ++x) EXPECT_EQ(Px(*dst, x, 0), want300[x]) << x;
  // Level 100, vague 50: shown below 99, a ramp of 255 - floor(k * 255 / 50).
  auto ramp = MakeSurface(4, 1);
  const uint8_t rr[4] = {98, 100, 148, 149};
  for (int x = 0; x < 4; ++x) rule->Row(0)[x] = rr[x];
  b.color = 100;
  b.ruleVague = 50;
  ASSERT_TRUE(ramp->Blt(nullptr, src.get(), nullptr, &b));
  const uint32_t weights[4] = {255, 250, 6, 0};
  for (int x = 0; x < 4; ++x) {
    const uint32_t v = (200 * NxF(weights[x])) >> 8;
    EXPECT_EQ(Px(*ramp, x, 0), Rgb(0, v, v, v)) << x;
  }
  // Level 256 is the plain opacity draw; 0 and 512 draw nothing.
  b.color = 256;
  b.flags |= NXBLT_OPACITY;
  b.opacity = 100;
  auto viaRule = MakeSurface(4, 1), plain = MakeSurface(4, 1);
  ASSERT_TRUE(viaRule->Blt(nullptr, src.get(), nullptr, &b));
  NxBlt o;
  o.flags = NXBLT_OPACITY;
  o.opacity = 100;
  ASSERT_TRUE(plain->Blt(nullptr, src.get(), nullptr, &o));
  EXPECT_EQ(FirstDifference(*viaRule, *plain), "");
  for (uint32_t level : {0u, 512u}) {
    b.color = level;
    auto none = MakeSurface(4, 1);
    ASSERT_TRUE(none->Blt(nullptr, src.get(), nullptr, &b));
    EXPECT_EQ(Px(*none, 0, 0), 0u);
  }
  // Failures: level above 512, vague 512, a map that does not cover the area,
  // source alpha without a map.
  b.color = 513;
  EXPECT_FALSE(dst->Blt(nullptr, src.get(), nullptr, &b));
  b.color = 100;
  b.ruleVague = 512;
  EXPECT_FALSE(dst->Blt(nullptr, src.get(), nullptr, &b));
  b.ruleVague = 0;
  b.ruleX = 1;
  EXPECT_FALSE(dst->Blt(nullptr, src.get(), nullptr, &b));
  b.ruleX = 0;
  b.ruleSurface = nullptr;
  b.flags |= NXBLT_SRCALPHA;
  EXPECT_FALSE(dst->Blt(nullptr, src.get(), nullptr, &b));
}

TEST(Operations, RuleWithoutMapUsesSourceAlpha) {
  auto src = MakeSurface(2, 1);
  Px(*src, 0, 0) = Rgb(10, 100, 100, 100);
  Px(*src, 1, 0) = Rgb(200, 100, 100, 100);
  auto dst = MakeSurface(2, 1);
  NxBlt b;
  b.flags = NXBLT_RULE;
  b.color = 128;  // entries below 127 shown, others hidden
  ASSERT_TRUE(dst->Blt(nullptr, src.get(), nullptr, &b));
  EXPECT_EQ(Px(*dst, 0, 0), Rgb(0, 100, 100, 100));
  EXPECT_EQ(Px(*dst, 1, 0), 0u);
}

TEST(Operations, BoxBlurRepeatsEdgePixels) {
  auto src = MakeSurface(3, 1);
  Px(*src, 0, 0) = Rgb(255, 0, 0, 0);
  Px(*src, 1, 0) = Rgb(255, 255, 255, 255);
  Px(*src, 2, 0) = Rgb(255, 0, 0, 0);
  auto dst = MakeSurface(3, 1);
  NxBlt b;
  b.flags = NXBLT_BLUR;
  b.blurRadius = 1;
  ASSERT_TRUE(dst->Blt(nullptr, src.get(), nullptr, &b));
  // (255 * floor(65536 / 3) + 32768) >> 16 = 85 for every pixel (stored whole).
  for (int x = 0; x < 3; ++x) EXPECT_EQ(Px(*dst, x, 0), Rgb(255, 85, 85, 85)) << x;
  // A radius far beyond the row: every window is mostly edge pixels, and the
  // truncated reciprocal floor(65536 / 2001) = 32 shows in the alpha:
  // (2001 * 255 * 32 + 32768) >> 16 = 249.
  b.blurRadius = 1000;
  ASSERT_TRUE(dst->Blt(nullptr, src.get(), nullptr, &b));
  EXPECT_EQ(Px(*dst, 1, 0), Rgb(249, 0, 0, 0));
  // Coverage blur: the colour blended by the averaged coverage.
  auto mask = MakeSurface(3, 1, 8);
  mask->Row(0)[1] = 255;
  auto text = MakeSurface(3, 1);
  NxBlt c;
  c.flags = NXBLT_SOLIDCOLOR | NXBLT_BLUR | NXBLT_SRCALPHA;
  c.blurRadius = 1;
  c.color = Rgb(0, 255, 255, 255);  // the colour's alpha is not used
  ASSERT_TRUE(text->Blt(nullptr, mask.get(), nullptr, &c));
  const uint32_t v = (255 * NxF(85)) >> 8;
  EXPECT_EQ(Px(*text, 0, 0), Rgb(0, v, v, v));
  c.flags &= ~NXBLT_SRCALPHA;
  EXPECT_FALSE(text->Blt(nullptr, mask.get(), nullptr, &c));
}

TEST(Operations, HlsConversions) {
  const NxHls red = NxRgbToHls(255, 0, 0);
  EXPECT_EQ(red.h, 0);
  EXPECT_EQ(red.l, 127);
  EXPECT_EQ(red.s, 255);
  int r, g, b;
  NxHlsToRgb({120, 127, 255}, r, g, b);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(g, 254);
  EXPECT_EQ(b, 0);
  // Every colour survives a round trip within a few levels (the integer
  // conversions are not exactly inverse, but never far off).
  for (int c = 0; c < 256 * 256 * 256; c += 4099) {
    const int rr = c >> 16, gg = (c >> 8) & 255, bb = c & 255;
    NxHlsToRgb(NxRgbToHls(rr, gg, bb), r, g, b);
    ASSERT_LE(std::abs(r - rr) + std::abs(g - gg) + std::abs(b - bb), 12) << rr << "," << gg << "," << bb;
  }
}

TEST(Operations, HueFilter) {
  auto s = MakeSurface(2, 1);
  NxFilter f;
  f.flags = NXFILTER_HUE;
  struct Case { int hue; uint32_t want; };
  for (const Case c : {Case{120, Rgb(0x33, 0, 254, 0)}, Case{-120, Rgb(0x33, 0, 0, 254)}}) {
    Px(*s, 0, 0) = Rgb(0x33, 255, 0, 0);
    Px(*s, 1, 0) = Rgb(0x44, 90, 90, 90);
    f.hue.hue = c.hue;
    ASSERT_TRUE(s->Filter(nullptr, nullptr, nullptr, &f));
    EXPECT_EQ(Px(*s, 0, 0), c.want) << c.hue;
    EXPECT_EQ(Px(*s, 1, 0), Rgb(0x44, 90, 90, 90)) << c.hue;
  }
}

TEST(Operations, LinearGrayAndInvertFilters) {
  auto s = MakeSurface(2, 1);
  Px(*s, 0, 0) = Rgb(7, 10, 240, 100);
  Px(*s, 1, 0) = Rgb(9, 255, 0, 1);
  NxFilter lin;
  lin.flags = NXFILTER_LINEAR;
  for (int i = 0; i < 4; ++i) {
    lin.linear.mul[i] = 128;
    lin.linear.add[i] = 20;
  }
  ASSERT_TRUE(s->Filter(nullptr, nullptr, nullptr, &lin));
  EXPECT_EQ(Px(*s, 0, 0), Rgb(7, 30, 255, 120));
  EXPECT_EQ(Px(*s, 1, 0), Rgb(9, 255, 20, 21));
  // The product is kept to 16 bits: 255 * 300 = 76500 -> 10964 -> 85.
  lin.linear.mul[2] = 300;
  lin.linear.add[2] = 0;
  ASSERT_TRUE(s->Filter(nullptr, nullptr, nullptr, &lin));
  EXPECT_EQ(NxChannel(Px(*s, 1, 0), 2), 85u);

  auto g = MakeSurface(1, 1);
  Px(*g, 0, 0) = Rgb(5, 255, 0, 0);
  NxFilter gray;
  gray.flags = NXFILTER_GRAY | NXFILTER_OPACITY;
  gray.opacity = 255;
  ASSERT_TRUE(g->Filter(nullptr, nullptr, nullptr, &gray));
  EXPECT_EQ(Px(*g, 0, 0), Rgb(5, 76, 76, 76));

  auto inv = MakeSurface(8, 8);
  std::mt19937 rng(5);
  FillRandom(*inv, rng);
  auto orig = MakeSurface(8, 8);
  CopyPixels(*orig, *inv);
  NxFilter invert;
  invert.flags = NXFILTER_INVERT;
  ASSERT_TRUE(inv->Filter(nullptr, nullptr, nullptr, &invert));
  EXPECT_NE(FirstDifference(*inv, *orig), "");
  ASSERT_TRUE(inv->Filter(nullptr, nullptr, nullptr, &invert));
  EXPECT_EQ(FirstDifference(*inv, *orig), "");
}

// The linear filter (a viewport's tone) against the formula, pixel by
// pixel, on random pixels, factors, shifts and opacities, at widths that
// leave every remainder of the four-pixel steps.
TEST(Operations, LinearFilterMatchesTheFormulaOnRandomInput) {
  const uint32_t seed = 20261217;
  std::mt19937 rng(seed);
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int round = 0; round < 300; ++round) {
    const int w = pick(1, 37), h = pick(1, 5);
    auto s = MakeSurface(w, h);
    FillRandom(*s, rng);
    auto before = MakeSurface(w, h);
    CopyPixels(*before, *s);
    NxFilter f;
    f.flags = NXFILTER_LINEAR;
    for (int c = 0; c < 4; ++c) {
      f.linear.mul[c] = static_cast<uint16_t>(pick(0, 3) == 0 ? pick(0, 65535) : pick(64, 256));
      f.linear.add[c] = static_cast<int16_t>(pick(0, 3) == 0 ? pick(-32768, 32767) : pick(-255, 255));
    }
    if (pick(0, 1)) {
      f.flags |= NXFILTER_OPACITY;
      f.opacity = static_cast<uint32_t>(pick(0, 255));
    }
    ASSERT_TRUE(s->Filter(nullptr, nullptr, nullptr, &f));
    const int factor = (f.flags & NXFILTER_OPACITY) ? (f.opacity == 0 ? 0 : static_cast<int>(f.opacity) + 1) : 256;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const uint32_t p = Px(*before, x, y);
        uint32_t want = p & 0xFF000000u;
        for (int c = 0; c < 3; ++c) {
          const int d = static_cast<int>((p >> (8 * c)) & 0xFF);
          int q = static_cast<int>(((static_cast<uint32_t>(d) * f.linear.mul[c]) & 0xFFFF) >> 7) + f.linear.add[c];
          q = std::clamp(std::clamp(q, -32768, 32767), 0, 255);
          const int out = d + (((q - d) * factor) >> 8);
          want |= static_cast<uint32_t>(out) << (8 * c);
        }
        ASSERT_EQ(Px(*s, x, y), want) << "seed " << seed << " round " << round << " at " << x << "," << y;
      }
    }
  }
}

TEST(Operations, FilterOpacityAndSourceChecks) {
  auto s = MakeSurface(2, 2);
  Px(*s, 0, 0) = Rgb(1, 200, 200, 200);
  NxFilter f;
  f.flags = NXFILTER_INVERT | NXFILTER_OPACITY;
  f.opacity = 0;
  ASSERT_TRUE(s->Filter(nullptr, nullptr, nullptr, &f));
  EXPECT_EQ(Px(*s, 0, 0), Rgb(1, 200, 200, 200));
  f.opacity = 256;
  EXPECT_FALSE(s->Filter(nullptr, nullptr, nullptr, &f));
  f.opacity = 127;  // F = 128: 200 + floor((55 - 200) * 128 / 256) = 127
  ASSERT_TRUE(s->Filter(nullptr, nullptr, nullptr, &f));
  EXPECT_EQ(Px(*s, 0, 0), Rgb(1, 127, 127, 127));
  // From another surface: the source pixel filtered into the destination.
  auto src = MakeSurface(2, 2);
  Px(*src, 1, 1) = Rgb(9, 0, 0, 255);
  f.flags = NXFILTER_INVERT;
  const NxRect dr{0, 0, 1, 1}, sr{1, 1, 2, 2}, bad{0, 0, 2, 1};
  ASSERT_TRUE(s->Filter(&dr, src.get(), &sr, &f));
  EXPECT_EQ(Px(*s, 0, 0), Rgb(9, 255, 255, 0));
  EXPECT_FALSE(s->Filter(&dr, src.get(), &bad, &f));
  // An 8-bit source cannot be filtered into a 32-bit surface.
  auto bytes = MakeSurface(2, 2, 8);
  EXPECT_FALSE(s->Filter(nullptr, bytes.get(), nullptr, &f));
}

TEST(Operations, EightBitSubset) {
  auto d = MakeSurface(4, 1, 8);
  ASSERT_TRUE(d->FillRect(nullptr, 0x12345678));
  EXPECT_EQ(d->Row(0)[3], 0x78);
  auto s = MakeSurface(4, 1, 8);
  for (int x = 0; x < 4; ++x) s->Row(0)[x] = static_cast<uint8_t>(x + 1);
  NxBlt b;
  b.flags = NXBLT_HFLIP;
  ASSERT_TRUE(d->Blt(nullptr, s.get(), nullptr, &b));
  for (int x = 0; x < 4; ++x) EXPECT_EQ(d->Row(0)[x], 4 - x);
  b.flags = NXBLT_SOLIDCOLOR;
  b.color = 0x80000000;
  EXPECT_FALSE(d->Blt(nullptr, nullptr, nullptr, &b));
  b.flags = NXBLT_SRCALPHA;
  EXPECT_FALSE(d->Blt(nullptr, s.get(), nullptr, &b));
  b.flags = NXBLT_DYNAMIC;  // not tested for 8-bit destinations: an opaque copy
  ASSERT_TRUE(d->Blt(nullptr, s.get(), nullptr, &b));
  EXPECT_EQ(d->Row(0)[0], 1);
  b.flags = NXBLT_WRITEMASK;
  b.writeMask = 0x0F000000;
  s->Row(0)[0] = 0xAB;
  d->Row(0)[0] = 0xCD;
  ASSERT_TRUE(d->Blt(nullptr, s.get(), nullptr, &b));
  EXPECT_EQ(d->Row(0)[0], 0xCB);
  // Smooth byte stretch: 0 and 255 at weight 128 give 127.
  auto two = MakeSurface(2, 2, 8);
  two->Row(0)[1] = two->Row(1)[1] = 255;
  auto wide = MakeSurface(4, 4, 8);
  b.flags = NXBLT_SMOOTH;
  const NxRect dr{0, 0, 4, 4};
  ASSERT_TRUE(wide->Blt(&dr, two.get(), nullptr, &b));
  EXPECT_EQ(wide->Row(0)[2], 127);
  // Byte blur.
  b.flags = NXBLT_BLUR;
  b.blurRadius = 1;
  auto blurred = MakeSurface(4, 1, 8);
  for (int x = 0; x < 4; ++x) s->Row(0)[x] = x == 1 ? 255 : 0;
  ASSERT_TRUE(blurred->Blt(nullptr, s.get(), nullptr, &b));
  EXPECT_EQ(blurred->Row(0)[0], 85);
  EXPECT_EQ(blurred->Row(0)[3], 0);
}

// Whole-surface copies take the one-block path when the layouts agree and
// the row path otherwise; both must place every pixel by its coordinates.
TEST(Operations, OpaqueCopyOfWholeSurfacesInEveryOrientation) {
  for (int srcSign : {1, -1}) {
    for (int dstSign : {1, -1}) {
      auto src = MakeSurface(7, 5 * srcSign), dst = MakeSurface(7, 5 * dstSign);
      std::mt19937 rng(static_cast<uint32_t>(srcSign * 3 + dstSign));
      FillRandom(*src, rng);
      NxBlt b;
      ASSERT_TRUE(dst->Blt(nullptr, src.get(), nullptr, &b));
      EXPECT_EQ(FirstDifference(*dst, *src), "") << srcSign << " " << dstSign;
      // A band of rows only.
      auto band = MakeSurface(7, 5 * dstSign);
      const NxRect r{0, 1, 7, 4};
      ASSERT_TRUE(band->Blt(&r, src.get(), &r, &b));
      for (int y = 0; y < 5; ++y) {
        EXPECT_EQ(Px(*band, 3, y), y >= 1 && y < 4 ? Px(*src, 3, y) : 0u) << srcSign << " " << dstSign << " " << y;
      }
    }
  }
}

TEST(Operations, OpacityFailuresAndEmptyDraws) {
  auto src = MakeSurface(2, 2), dst = MakeSurface(2, 2);
  Px(*src, 0, 0) = 0xFFFFFFFF;
  NxBlt b;
  b.flags = NXBLT_OPACITY;
  b.opacity = 256;
  EXPECT_FALSE(dst->Blt(nullptr, src.get(), nullptr, &b));
  b.flags |= NXBLT_DYNAMIC;
  EXPECT_FALSE(dst->Blt(nullptr, src.get(), nullptr, &b));
  b.opacity = 0;
  EXPECT_TRUE(dst->Blt(nullptr, src.get(), nullptr, &b));
  EXPECT_EQ(Px(*dst, 0, 0), 0u);
  // Stretched opacity and alpha draws accept only the normal blend.
  const NxRect big{0, 0, 2, 1};
  b.flags = NXBLT_OPACITY | NXBLEND_ADD;
  b.opacity = 100;
  EXPECT_FALSE(dst->Blt(&big, src.get(), nullptr, &b));
  b.flags = NXBLT_SRCALPHA | NXBLEND_SUBTRACT;
  EXPECT_FALSE(dst->Blt(&big, src.get(), nullptr, &b));
  // An empty clipped area succeeds without drawing.
  const NxRect outside{5, 5, 7, 7};
  b.flags = NXBLT_SRCALPHA;
  EXPECT_TRUE(dst->Blt(&outside, src.get(), nullptr, &b));
  // The dynamic loop wants a 32-bit source.
  auto bytes = MakeSurface(2, 2, 8);
  b.flags = NXBLT_DYNAMIC;
  EXPECT_FALSE(dst->Blt(nullptr, bytes.get(), nullptr, &b));
}

}  // namespace
}  // namespace marl::engine::test

namespace marl::engine::test {
namespace {

// A random surface to draw onto itself, an unchanged copy of it to draw
// from, and a second copy that receives the same draw as the expectation.
struct SelfDraw {
  std::unique_ptr<CNxSurface> self, original, expected;
};

SelfDraw MakeSelfDraw(int height, int depth, uint32_t seed) {
  SelfDraw c{MakeSurface(12, height, depth), MakeSurface(12, height, depth), MakeSurface(12, height, depth)};
  std::mt19937 rng(seed);
  FillRandom(*c.self, rng);
  for (int y = 0; y < c.self->GetHeight(); ++y) {
    std::memcpy(c.original->Row(y), c.self->Row(y), c.self->GetStride());
    std::memcpy(c.expected->Row(y), c.self->Row(y), c.self->GetStride());
  }
  return c;
}

// Drawing a surface onto itself gives the same pixels as drawing from an
// unchanged copy of it, however the rectangles overlap: moved down, up,
// sideways, in place, flipped or stretched, at both depths (the 8-bit
// surfaces refuse some of the flag sets, and must refuse them alike).
TEST(Operations, DrawingASurfaceOntoItselfReadsTheOriginalPixels) {
  const uint32_t flagSets[] = {0,
                               NXBLT_OPACITY,
                               NXBLT_SRCALPHA,
                               NXBLT_SRCALPHA | NXBLT_DESTALPHA,
                               NXBLT_DYNAMIC | NXBLT_SRCALPHA | NXBLT_OPACITY,
                               NXBLT_DYNAMIC | NXBLT_SRCALPHA | NXBLT_TONE,
                               NXBLT_VFLIP,
                               NXBLT_HFLIP | NXBLT_DYNAMIC | NXBLT_SRCALPHA,
                               NXBLT_SMOOTH,
                               NXBLT_BLUR};
  struct Move {
    const char* name;
    NxRect d, s;
  };
  const Move moves[] = {{"down", {0, 3, 12, 10}, {0, 0, 12, 7}},  {"up", {0, 0, 12, 7}, {0, 3, 12, 10}},
                        {"right", {2, 1, 12, 9}, {0, 1, 10, 9}},  {"left", {0, 1, 10, 9}, {2, 1, 12, 9}},
                        {"in place", {1, 1, 9, 9}, {1, 1, 9, 9}}, {"grown", {0, 1, 12, 10}, {2, 0, 8, 5}},
                        {"shrunk", {1, 2, 6, 6}, {0, 0, 12, 10}}};
  for (int depth : {32, 8}) {
    for (int sign : {1, -1}) {
      for (uint32_t flags : flagSets) {
        for (const Move& m : moves) {
          auto [self, original, expected] = MakeSelfDraw(10 * sign, depth, flags ^ static_cast<uint32_t>(sign + 7));
          NxBlt b;
          b.flags = flags;
          b.opacity = 200;
          b.blurRadius = 1;
          const int16_t tone[8] = {30, 0, -20, 0, 10, 0, 0, 0};
          std::memcpy(b.tone, tone, sizeof tone);
          const bool okExpected = expected->Blt(&m.d, original.get(), &m.s, &b);
          const bool okSelf = self->Blt(&m.d, self.get(), &m.s, &b);
          const std::string what = std::string(m.name) + " depth " + std::to_string(depth) + " flags " +
                                   std::to_string(flags) + " sign " + std::to_string(sign);
          ASSERT_EQ(okSelf, okExpected) << what;
          EXPECT_EQ(FirstDifference(*self, *expected), "") << what;
        }
      }
    }
  }
}

// With an origin, the rectangle a draw writes is its destination moved by
// the origin: a draw whose two rectangles are equal as given moves pixels
// (and must read the original ones), and one whose destination plus origin
// is its source leaves every pixel where it is.
TEST(Operations, DrawingASurfaceOntoItselfWithAnOriginReadsTheOriginalPixels) {
  const uint32_t flagSets[] = {0,
                               NXBLT_OPACITY,
                               NXBLT_SRCALPHA,
                               NXBLT_DYNAMIC | NXBLT_SRCALPHA | NXBLT_OPACITY,
                               NXBLT_DYNAMIC | NXBLT_SRCALPHA | NXBLT_TONE,
                               NXBLT_SRCALPHA | NXBLT_DESTALPHA};
  struct Case {
    int originX, originY;
    NxRect d, s;
  };
  const Case cases[] = {{0, 1, {0, 0, 12, 9}, {0, 0, 12, 9}},  {0, -2, {0, 2, 12, 10}, {0, 2, 12, 10}},
                        {1, 0, {0, 1, 11, 9}, {0, 1, 11, 9}},  {3, 2, {0, 0, 9, 8}, {0, 0, 9, 8}},
                        {0, 1, {0, 0, 12, 9}, {0, 1, 12, 10}}, {-2, -1, {2, 1, 12, 10}, {0, 0, 10, 9}}};
  for (int depth : {32, 8}) {
    for (int sign : {1, -1}) {
      for (uint32_t flags : flagSets) {
        for (const Case& c : cases) {
          auto [self, original, expected] =
              MakeSelfDraw(10 * sign, depth, flags + static_cast<uint32_t>(sign + 3));
          NxBlt b;
          b.flags = flags;
          b.opacity = 180;
          const int16_t tone[8] = {30, 0, -20, 0, 10, 0, 0, 0};
          std::memcpy(b.tone, tone, sizeof tone);
          expected->SetOrigin(c.originX, c.originY);
          self->SetOrigin(c.originX, c.originY);
          const bool okExpected = expected->Blt(&c.d, original.get(), &c.s, &b);
          const bool okSelf = self->Blt(&c.d, self.get(), &c.s, &b);
          const std::string what = "origin " + std::to_string(c.originX) + "," + std::to_string(c.originY) +
                                   " depth " + std::to_string(depth) + " flags " + std::to_string(flags) +
                                   " sign " + std::to_string(sign);
          ASSERT_EQ(okSelf, okExpected) << what;
          EXPECT_EQ(FirstDifference(*self, *expected), "") << what;
        }
      }
    }
  }
}

// Tiling a part of a surface over the whole of it, and filtering one part of
// it into an overlapping part, also read the pixels as they were before.
TEST(Operations, TilingAndFilteringASurfaceOntoItselfReadTheOriginalPixels) {
  for (int depth : {32, 8}) {
    auto [self, original, expected] = MakeSelfDraw(10, depth, static_cast<uint32_t>(depth));
    NxBlt b;
    const NxRect tile{3, 2, 8, 6};
    ASSERT_TRUE(expected->TileBlt(nullptr, original.get(), &tile, 2, 1, &b));
    ASSERT_TRUE(self->TileBlt(nullptr, self.get(), &tile, 2, 1, &b));
    EXPECT_EQ(FirstDifference(*self, *expected), "") << "tiles, depth " << depth;
  }
  for (uint32_t kind : {NXFILTER_GRAY, NXFILTER_INVERT}) {
    auto [self, original, expected] = MakeSelfDraw(10, 32, kind);
    NxFilter f;
    f.flags = kind;
    const NxRect d{2, 3, 12, 10}, s{0, 0, 10, 7};
    ASSERT_TRUE(expected->Filter(&d, original.get(), &s, &f));
    ASSERT_TRUE(self->Filter(&d, self.get(), &s, &f));
    EXPECT_EQ(FirstDifference(*self, *expected), "") << "filter " << kind;
  }
}

}  // namespace
}  // namespace marl::engine::test
