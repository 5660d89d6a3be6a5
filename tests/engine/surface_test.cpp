// CNxSurface: memory layout and orientation, creation, clip rectangle,
// paint target counting, fills, and the clipping rules of same-size and
// stretched draws checked against an independent per-pixel model.
#include <gtest/gtest.h>

#include <random>

#include "engine/nx_context.h"
#include "engine_test_util.h"

namespace marl::engine::test {
namespace {

int Range(std::mt19937& rng, int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<uint32_t>(hi - lo + 1)); }

TEST(Surface, PositiveHeightIsBottomUp) {
  auto s = MakeSurface(3, 4);
  EXPECT_EQ(s->GetStride(), 12u);
  EXPECT_EQ(s->GetPitch(), -12);
  Px(*s, 0, 0) = 0x11223344;
  // Pixel (0, 0) is the first pixel of the last stored row.
  const uint8_t* header = s->GetHeader();
  int32_t height;
  std::memcpy(&height, header + 8, 4);
  EXPECT_EQ(height, 4);
  EXPECT_EQ(s->GetRow0(), s->Row(3) + 3 * 12);
  EXPECT_EQ(s->Row(3), s->GetRow0() - 3 * 12);
}

TEST(Surface, NegativeHeightIsTopDownAndRowsArePadded) {
  auto s = MakeSurface(5, -2, 8);
  EXPECT_EQ(s->GetHeight(), 2);
  EXPECT_EQ(s->GetHeaderHeight(), -2);
  EXPECT_EQ(s->GetStride(), 8u);
  EXPECT_EQ(s->GetPitch(), 8);
  EXPECT_EQ(s->Row(1), s->GetRow0() + 8);
}

TEST(Surface, CreateSetsGrayTableClipAndZeroPixels) {
  auto s8 = MakeSurface(4, 4, 8);
  for (uint32_t i = 0; i < 256; ++i) ASSERT_EQ(s8->GetColorTable()[i], i * 0x010101u);
  const NxRect clip = s8->GetClipRect();
  EXPECT_EQ(clip.right, 4);
  EXPECT_EQ(clip.bottom, 4);
  auto s32 = MakeSurface(7, 3);
  EXPECT_EQ(s32->GetColorTable(), nullptr);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 7; ++x) EXPECT_EQ(Px(*s32, x, y), 0u);
  }
  EXPECT_FALSE(s32->Create(2, 2));  // once per surface
  CNxSurface bad(32);
  EXPECT_FALSE(bad.Create(-1, 4));
  EXPECT_FALSE(bad.HasPixels());
}

TEST(Surface, ClipRectIsCutToTheSurface) {
  auto s = MakeSurface(4, 4);
  const NxRect r{-5, -5, 10, 10};
  s->SetClipRect(&r);
  const NxRect c = s->GetClipRect();
  EXPECT_EQ(c.left, 0);
  EXPECT_EQ(c.top, 0);
  EXPECT_EQ(c.right, 4);
  EXPECT_EQ(c.bottom, 4);
}

TEST(Surface, PaintTargetIsReferenceCounted) {
  auto s = MakeSurface(2, 2);
  EXPECT_EQ(s->ReleaseDC(), 0);
  NxPaintTarget* a = s->GetDC();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(s->GetDC(), a);
  EXPECT_EQ(a->row0, s->GetRow0());
  EXPECT_EQ(s->ReleaseDC(), 1);
  EXPECT_EQ(s->ReleaseDC(), 0);
  EXPECT_EQ(s->ReleaseDC(), 0);
}

TEST(Surface, FillRectRespectsOriginAndClip) {
  auto s = MakeSurface(6, 6);
  const NxRect clip{1, 1, 5, 5};
  s->SetClipRect(&clip);
  s->SetOrigin(2, 1);
  const NxRect r{0, 0, 10, 2};  // moved to (2, 1)-(12, 3), clipped to (2, 1)-(5, 3)
  ASSERT_TRUE(s->FillRect(&r, 0xFF102030));
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 6; ++x) {
      const bool inside = x >= 2 && x < 5 && y >= 1 && y < 3;
      EXPECT_EQ(Px(*s, x, y), inside ? 0xFF102030u : 0u) << x << "," << y;
    }
  }
}

// Fills of whole rows are done as one span of memory; large ones with the
// string store. Each case fills exactly its rows, at every level, in both
// memory orientations, whether the rows reach the surface's first or last
// stored row or not.
TEST(Surface, FillRectOfWholeRowsFillsExactlyThoseRows) {
  struct Case {
    int w, h;
    NxRect r;
  };
  const Case cases[] = {{300, 40, {0, 10, 300, 31}}, {300, 40, {0, 0, 300, 40}}, {300, 40, {-5, 33, 900, 60}},
                        {7, 500, {0, 1, 7, 499}},    {3000, 3, {0, 1, 3000, 2}}, {300, 40, {1, 10, 300, 31}}};
  for (NxSimdLevel level : {NxSimdLevel::kScalar, NxSimdLevel::kSse2, NxSimdLevel::kAvx2}) {
    ScopedSimdLevel scoped(level);
    for (const Case& c : cases) {
      for (int sign : {1, -1}) {
        auto s = MakeSurface(c.w, sign * c.h);
        s->FillRect(nullptr, 0x01020304u);
        ASSERT_TRUE(s->FillRect(&c.r, 0xFF336699u));
        int wrong = 0;
        for (int y = 0; y < c.h; ++y) {
          for (int x = 0; x < c.w; ++x) {
            const bool inside = x >= c.r.left && x < c.r.right && y >= c.r.top && y < c.r.bottom;
            wrong += Px(*s, x, y) != (inside ? 0xFF336699u : 0x01020304u);
          }
        }
        EXPECT_EQ(wrong, 0) << c.w << " x " << sign * c.h << " rows " << c.r.top << ".." << c.r.bottom
                            << " level " << NxDrawLocal::NxSimdLevelName(level);
      }
    }
  }
}

// A same-size draw of an opaque source with no source alpha copies the
// source colours and keeps the destination alpha; this model places every
// pixel from the pairing rule alone: destination column i of the rectangle
// reads source column left + i, or (high end - 1 - i) for a mirrored one, and
// is written only when it lies in the clip and its source pixel exists.
TEST(Surface, SameSizeClipMatchesThePairingModel) {
  for (uint32_t seed = 1; seed <= 400; ++seed) {
    std::mt19937 rng(seed);
    const int sw = Range(rng, 1, 12), sh = Range(rng, 1, 12);
    auto src = MakeSurface(sw, sh);
    FillRandom(*src, rng);
    auto dst = MakeSurface(14, -14);
    FillRandom(*dst, rng);
    const NxRect clip{Range(rng, -2, 6), Range(rng, -2, 6), Range(rng, 7, 16), Range(rng, 7, 16)};
    dst->SetClipRect(&clip);
    dst->SetOrigin(Range(rng, -3, 3), Range(rng, -3, 3));
    NxRect sr{Range(rng, -4, sw), Range(rng, -4, sh), 0, 0};
    sr.right = sr.left + Range(rng, 1, sw + 4);
    sr.bottom = sr.top + Range(rng, 1, sh + 4);
    const bool mirror = rng() % 2, flip = rng() % 2;
    const NxRect dr{Range(rng, -4, 10), Range(rng, -4, 10), 0, 0};
    NxRect d = dr;
    d.right = d.left + (sr.right - sr.left);
    d.bottom = d.top + (sr.bottom - sr.top);
    auto before = MakeSurface(14, -14);
    CopyPixels(*before, *dst);
    NxBlt b;
    b.flags = NXBLT_DYNAMIC | (mirror ? NXBLT_HFLIP : 0u) | (flip ? NXBLT_VFLIP : 0u);
    ASSERT_TRUE(dst->Blt(&d, src.get(), &sr, &b));
    const NxRect c = dst->GetClipRect();
    for (int y = 0; y < 14; ++y) {
      for (int x = 0; x < 14; ++x) {
        const int i = x - dst->GetOriginX() - d.left, j = y - dst->GetOriginY() - d.top;
        const int w = sr.right - sr.left, h = sr.bottom - sr.top;
        const int sx = mirror ? sr.right - 1 - i : sr.left + i;
        const int sy = flip ? sr.bottom - 1 - j : sr.top + j;
        const bool drawn = i >= 0 && i < w && j >= 0 && j < h && x >= c.left && x < c.right && y >= c.top &&
                           y < c.bottom && sx >= 0 && sx < sw && sy >= 0 && sy < sh;
        const uint32_t old = Px(*before, x, y);
        const uint32_t want = drawn ? ((Px(*src, sx, sy) & 0xFFFFFFu) | (old & 0xFF000000u)) : old;
        ASSERT_EQ(Px(*dst, x, y), want) << "seed " << seed << " at " << x << "," << y;
      }
    }
  }
}

TEST(Surface, MirroredDrawPastTheSourceEdgeLosesLeftColumns) {
  auto src = MakeSurface(8, 1);
  for (int x = 0; x < 8; ++x) Px(*src, x, 0) = 0xFF000000u | static_cast<uint32_t>(x + 1);
  const NxRect sr{2, 0, 11, 1};  // 3 columns past the right edge
  NxBlt b;
  b.flags = NXBLT_DYNAMIC;
  const NxRect dr{0, 0, 9, 1};
  auto plain = MakeSurface(12, 1);
  ASSERT_TRUE(plain->Blt(&dr, src.get(), &sr, &b));
  for (int x = 0; x < 12; ++x) EXPECT_EQ(Px(*plain, x, 0) & 0xFF, x < 6 ? static_cast<uint32_t>(x + 3) : 0u);
  auto mirrored = MakeSurface(12, 1);
  b.flags |= NXBLT_HFLIP;
  ASSERT_TRUE(mirrored->Blt(&dr, src.get(), &sr, &b));
  // Columns 0-2 would show source columns 10, 9, 8, which do not exist.
  for (int x = 0; x < 12; ++x) {
    const uint32_t want = (x >= 3 && x < 9) ? static_cast<uint32_t>(10 - x + 1) : 0u;
    EXPECT_EQ(Px(*mirrored, x, 0) & 0xFF, want) << x;
  }
}

// A stretch clipped by the clip rectangle shows exactly the pixels of the
// unclipped stretch there: the start fraction carries the clipped steps.
TEST(Surface, StretchClippedByTheClipRectEqualsTheFullStretch) {
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    std::mt19937 rng(seed);
    auto src = MakeSurface(Range(rng, 2, 15), Range(rng, 2, 15));
    FillRandom(*src, rng);
    const NxRect dr{0, 0, Range(rng, 1, 30), Range(rng, 1, 30)};
    NxBlt b;
    b.flags = NXBLT_DYNAMIC | NXBLT_SRCALPHA;
    if (rng() % 2) b.flags |= NXBLT_SMOOTH;
    if (rng() % 2) b.flags |= NXBLT_HFLIP;
    if (rng() % 2) b.flags |= NXBLT_VFLIP;
    auto full = MakeSurface(30, 30);
    ASSERT_TRUE(full->Blt(&dr, src.get(), nullptr, &b));
    auto part = MakeSurface(30, 30);
    const NxRect clip{Range(rng, 0, 15), Range(rng, 0, 15), Range(rng, 15, 30), Range(rng, 15, 30)};
    part->SetClipRect(&clip);
    ASSERT_TRUE(part->Blt(&dr, src.get(), nullptr, &b));
    for (int y = 0; y < 30; ++y) {
      for (int x = 0; x < 30; ++x) {
        const bool in = x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
        ASSERT_EQ(Px(*part, x, y), in ? Px(*full, x, y) : 0u) << "seed " << seed << " " << x << "," << y;
      }
    }
  }
}

TEST(Surface, UnclippedNearestStretchSamplesFloorOfIndexTimesStep) {
  auto src = MakeSurface(7, 1);
  for (int x = 0; x < 7; ++x) Px(*src, x, 0) = 0xFF000000u | static_cast<uint32_t>(x);
  auto dst = MakeSurface(17, 1);
  NxBlt b;
  b.flags = NXBLT_DYNAMIC;
  const NxRect dr{0, 0, 17, 1};
  ASSERT_TRUE(dst->Blt(&dr, src.get(), nullptr, &b));
  const uint64_t step = (uint64_t{7} << 32) / 17;
  for (int i = 0; i < 17; ++i) EXPECT_EQ(Px(*dst, i, 0) & 0xFF, (i * step) >> 32) << i;
}

TEST(Surface, StretchPastTheSourceBottomLosesRows) {
  struct Case { int srcH, k, dstH; };
  for (const Case c : {Case{10, 3, 25}, Case{10, 1, 5}, Case{8, 2, 8 * 2 + 1}, Case{6, 4, 30}}) {
    auto src = MakeSurface(1, c.srcH);
    for (int y = 0; y < c.srcH; ++y) Px(*src, 0, y) = 0xFF000001u;
    auto dst = MakeSurface(1, c.dstH);
    const NxRect sr{0, 0, 1, c.srcH + c.k};  // k rows past the bottom
    const NxRect dr{0, 0, 1, c.dstH};
    NxBlt b;
    b.flags = NXBLT_DYNAMIC;
    ASSERT_TRUE(dst->Blt(&dr, src.get(), &sr, &b));
    const int lost = c.k * c.dstH / (c.srcH + c.k) + 1;
    for (int y = 0; y < c.dstH; ++y) {
      EXPECT_EQ(Px(*dst, 0, y), y < c.dstH - lost ? 0x00000001u : 0u) << "case " << c.srcH << " row " << y;
    }
  }
}

TEST(Surface, BltAtUsesTheSourceRectSize) {
  auto src = MakeSurface(4, 4);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) Px(*src, x, y) = 0xFF000000u | static_cast<uint32_t>(y * 4 + x);
  }
  auto dst = MakeSurface(6, 6);
  const NxRect sr{3, 3, 1, 1};  // reversed: size 2 x 2, drawn unreversed by the fixed copy
  NxBlt b;
  ASSERT_TRUE(dst->BltAt(2, 2, src.get(), &sr, &b));
  // Same-size copies honour the reversed rectangle: (2, 2) shows source (2, 2).
  EXPECT_EQ(Px(*dst, 2, 2), Px(*src, 2, 2));
  EXPECT_EQ(Px(*dst, 3, 3), Px(*src, 1, 1));
  EXPECT_EQ(Px(*dst, 4, 4), 0u);
}

// TileBlt against the model: destination pixel (i, j) of the rectangle shows
// source pixel (left + (i + offsetX) mod w, top + (j + offsetY) mod h), the
// modulus taken non-negative.
TEST(Surface, TileBltMatchesTheTilingModel) {
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    std::mt19937 rng(seed);
    auto src = MakeSurface(Range(rng, 1, 9), Range(rng, 1, 9));
    FillRandom(*src, rng);
    NxRect sr{Range(rng, -3, src->GetWidth() - 1), Range(rng, -3, src->GetHeight() - 1), 0, 0};
    sr.right = std::max(sr.left, 0) + Range(rng, 1, src->GetWidth() - std::max(sr.left, 0));
    sr.bottom = std::max(sr.top, 0) + Range(rng, 1, src->GetHeight() - std::max(sr.top, 0));
    auto dst = MakeSurface(24, 24);
    const NxRect clip{Range(rng, 0, 10), Range(rng, 0, 10), Range(rng, 12, 24), Range(rng, 12, 24)};
    dst->SetClipRect(&clip);
    dst->SetOrigin(Range(rng, -3, 3), Range(rng, -3, 3));
    NxRect dr{Range(rng, -40, 10), Range(rng, -40, 10), 0, 0};
    dr.right = dr.left + Range(rng, 0, 60);
    dr.bottom = dr.top + Range(rng, 0, 60);
    const int ox = Range(rng, -20, 20), oy = Range(rng, -20, 20);
    NxBlt b;  // flags 0: an opaque copy
    ASSERT_TRUE(dst->TileBlt(&dr, src.get(), &sr, ox, oy, &b));
    // The normalised tile: a negative left moves into the offset.
    NxRect t = sr;
    int mx = ox, my = oy;
    if (t.left < 0) { mx += t.left; t.right -= t.left; t.left = 0; }
    if (t.top < 0) { my += t.top; t.bottom -= t.top; t.top = 0; }
    const int w = t.right - t.left, h = t.bottom - t.top;
    for (int y = 0; y < 24; ++y) {
      for (int x = 0; x < 24; ++x) {
        const int i = x - dst->GetOriginX() - dr.left, j = y - dst->GetOriginY() - dr.top;
        const bool in = i >= 0 && j >= 0 && i < dr.right - dr.left && j < dr.bottom - dr.top && x >= clip.left &&
                        x < clip.right && y >= clip.top && y < clip.bottom;
        int sx = t.left + (((i + mx) % w) + w) % w, sy = t.top + (((j + my) % h) + h) % h;
        // Tile pixels beyond the source (a tile rectangle reaching past it)
        // are simply not drawn.
        const bool exists = sx < src->GetWidth() && sy < src->GetHeight();
        const uint32_t want = in && exists ? Px(*src, sx, sy) : 0u;
        ASSERT_EQ(Px(*dst, x, y), want) << "seed " << seed << " at " << x << "," << y;
      }
    }
  }
}

TEST(Surface, TileOffsetsMinusOneAndFullWidth) {
  auto src = MakeSurface(3, 1);
  for (int x = 0; x < 3; ++x) Px(*src, x, 0) = static_cast<uint32_t>(x + 1);
  NxBlt b;
  const NxRect dr{0, 0, 6, 1};
  auto a = MakeSurface(6, 1);
  ASSERT_TRUE(a->TileBlt(&dr, src.get(), nullptr, -1, 0, &b));
  const uint32_t wantA[] = {3, 1, 2, 3, 1, 2};
  for (int x = 0; x < 6; ++x) EXPECT_EQ(Px(*a, x, 0), wantA[x]);
  auto z = MakeSurface(6, 1), w = MakeSurface(6, 1);
  ASSERT_TRUE(z->TileBlt(&dr, src.get(), nullptr, 0, 0, &b));
  ASSERT_TRUE(w->TileBlt(&dr, src.get(), nullptr, 3, 0, &b));
  EXPECT_EQ(FirstDifference(*z, *w), "");
}

TEST(Surface, CopyImageConvertsEveryDepth) {
  // One 2 x 1 image per depth, top-down, with a palette where it needs one.
  const uint32_t palette[4] = {0x00000000, 0x00112233, 0x00445566, 0x00FFFFFF};
  struct Case { int bits; std::vector<uint8_t> row; uint32_t want32[2]; uint8_t want8[2]; };
  const Case cases[] = {
      {1, {0x40}, {0xFF000000, 0xFF112233}, {0, 1}},
      {4, {0x23}, {0xFF445566, 0xFFFFFFFF}, {2, 3}},
      {8, {1, 3}, {0xFF112233, 0xFFFFFFFF}, {1, 3}},
      // 5-5-5: full red, then blue 0x10 (widened to 0x84).
      {16, {0x00, 0x7C, 0x10, 0x00}, {0xFFFF0000, 0xFF000084}, {0, 0x84}},
      {24, {1, 2, 3, 255, 255, 255}, {0xFF030201, 0xFFFFFFFF}, {2, 255}},
      {32, {1, 2, 3, 4, 0, 0, 255, 9}, {0x04030201, 0x09FF0000}, {2, 76}},
  };
  for (const Case& c : cases) {
    NxImageView v;
    v.width = 2;
    v.headerHeight = -1;
    v.bitsPerPixel = c.bits;
    v.row0 = c.row.data();
    v.pitch = 4;
    v.colorTable = reinterpret_cast<const uint8_t*>(palette);
    v.colorCount = 4;
    auto s32 = MakeSurface(2, 1);
    ASSERT_TRUE(s32->CopyImage(0, 0, v, nullptr)) << c.bits;
    EXPECT_EQ(Px(*s32, 0, 0), c.want32[0]) << c.bits;
    EXPECT_EQ(Px(*s32, 1, 0), c.want32[1]) << c.bits;
    auto s8 = MakeSurface(2, 1, 8);
    ASSERT_TRUE(s8->CopyImage(0, 0, v, nullptr)) << c.bits;
    EXPECT_EQ(s8->Row(0)[0], c.want8[0]) << c.bits;
    EXPECT_EQ(s8->Row(0)[1], c.want8[1]) << c.bits;
  }
}

TEST(Surface, CreateFromImageKeepsOrientationAndPalette) {
  const uint8_t pixels[2][4] = {{1, 0, 0, 0}, {2, 0, 0, 0}};  // stored bottom row first
  const uint32_t palette[3] = {0, 0x00ABCDEF, 0x00123456};
  NxImageView v;
  v.width = 1;
  v.headerHeight = 2;  // bottom-up
  v.bitsPerPixel = 8;
  v.row0 = pixels[1];
  v.pitch = -4;
  v.colorTable = reinterpret_cast<const uint8_t*>(palette);
  v.colorCount = 3;
  CNxSurface s(8);
  ASSERT_TRUE(s.CreateFromImage(v));
  EXPECT_EQ(s.GetHeaderHeight(), 2);
  EXPECT_EQ(s.Row(0)[0], 2);
  EXPECT_EQ(s.Row(1)[0], 1);
  EXPECT_EQ(s.GetColorTable()[1], 0x00ABCDEFu);
  EXPECT_EQ(s.GetColorTable()[3], 0x00030303u);  // beyond the image's entries: gray
}

TEST(Surface, ScratchSurfaceIsReusedWhileLargeEnough) {
  CNxDrawContext& ctx = CNxDrawContext::Get();
  CNxSurface* a = ctx.GetScratchSurface(20, 10);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->GetBitCount(), 8);
  EXPECT_EQ(ctx.GetScratchSurface(5, 5), a);
  CNxSurface* b = ctx.GetScratchSurface(30, 10);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetWidth(), 30);
  EXPECT_EQ(b->GetHeight(), 10);
}

}  // namespace
}  // namespace marl::engine::test
