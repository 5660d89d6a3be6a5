// The engine side of Bitmap: blank surfaces and their fallback, single
// pixels, the hue rotation's listed values, block transfers with the bitmap
// flags, fills and copies.
#include <gtest/gtest.h>

#include <random>

#include "graphics/kv_bitmap.h"
#include "text_test_util.h"

namespace marl::graphics::test {
namespace {

// Blank surface sizes follow these rows. A negative height is taken as its absolute value, so
// 10x-4 gives 10x4, but a zero or negative width, or a zero height, falls back to 32x32.
TEST(BitmapSurface, BlankSizesAndTheFallback) {
  struct Case {
    int w, h;
    int width, height;  // of the surface made
  };
  // 16384 x 32 and 16384 x 16384 are within 2^28 pixels; 16384 x 16385 exceeds it and falls back.
  const Case cases[] = {
      {8, 8, 8, 8},          {10, -4, 10, 4},    {0, 10, 32, 32},       {10, 0, 32, 32},
      {-5, 5, 32, 32},       {1, 1, 1, 1},       {16384, 32, 16384, 32}, {16384, -32, 16384, 32},
      // Beyond 2^28 pixels the bitmap is refused as an allocation failure.
      {16384, 16385, 32, 32}, {INT32_MAX, INT32_MAX, 32, 32}, {1, INT32_MIN, 32, 32}, {INT32_MAX, 1, 32, 32},
  };
  for (const Case& c : cases) {
    auto s = CreateBlankSurface(c.w, c.h);
    ASSERT_TRUE(s) << c.w << "x" << c.h;
    EXPECT_EQ(s->GetWidth(), c.width) << c.w << "x" << c.h;
    EXPECT_EQ(s->GetHeight(), c.height) << c.w << "x" << c.h;
    // Samples every 7th row and 13th column to confirm the surface starts fully zero, transparent
    // black.
    for (int y = 0; y < s->GetHeight(); y += 7) {
      for (int x = 0; x < s->GetWidth(); x += 13) ASSERT_EQ(Px(*s, x, y), 0u);
    }
  }
}

// `SetPixel` reports whether it wrote; out-of-range coordinates return false, change nothing and
// read back as 0.
TEST(BitmapSurface, PixelsOutsideReadAsTransparentBlackAndAreNotWritten) {
  auto s = CreateBlankSurface(8, 8);
  EXPECT_TRUE(SetPixel(*s, 0, 0, 0x80FF000Au));
  EXPECT_EQ(GetPixel(*s, 0, 0), 0x80FF000Au);
  EXPECT_TRUE(SetPixel(*s, 7, 7, 0x01020304u));
  EXPECT_EQ(Px(*s, 7, 7), 0x01020304u);
  for (auto [x, y] : {std::pair{8, 0}, {0, 8}, {-1, 0}, {0, -1}, {INT32_MIN, INT32_MAX}}) {
    EXPECT_FALSE(SetPixel(*s, x, y, 0xFFFFFFFFu));
    EXPECT_EQ(GetPixel(*s, x, y), 0u);
  }
}

// Runs the hue change on a single-pixel surface and reads back the result.
uint32_t HueOf(uint32_t pixel, int hue) {
  auto s = CreateBlankSurface(1, 1);
  SetPixel(*s, 0, 0, pixel);
  HueChange(*s, hue);
  return GetPixel(*s, 0, 0);
}

// Hues equal modulo 360 give the same result: 120, -240 and 480 all turn red to green. A full 360
// still goes through the conversion, so 0xFF becomes 0xFE. Alpha passes through unchanged and
// greys stay put.
TEST(BitmapSurface, HueChangeListedValues) {
  struct Case {
    uint32_t in;
    int hue;
    uint32_t out;
  };
  const Case cases[] = {
      {0xFFFF0000u, 0, 0xFFFF0000u},   {0xFFFF0000u, 360, 0xFFFE0000u}, {0xFFFF0000u, 120, 0xFF00FE00u},
      {0xFFFF0000u, -240, 0xFF00FE00u}, {0xFFFF0000u, 480, 0xFF00FE00u}, {0xFFFF0000u, -120, 0xFF0000FEu},
      {0xFF808080u, 77, 0xFF808080u},  {0x80808080u, 200, 0x80808080u}, {0x12FF0000u, 120, 0x1200FE00u},
      {0x00FF0000u, 120, 0x0000FE00u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HueOf(c.in, c.hue), c.out) << std::hex << c.in << std::dec << " by " << c.hue;
  }
  // hue 0 passes nothing through the conversion; 360 does.
  std::mt19937 rng(360);
  auto a = CreateBlankSurface(16, 16), b = CreateBlankSurface(16, 16);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) Px(*a, x, y) = Px(*b, x, y) = rng();
  }
  HueChange(*a, 0);
  EXPECT_EQ(Pixels(*a), Pixels(*b));
  for (int hue : {-360, 720, INT32_MIN, INT32_MAX}) {
    HueChange(*a, hue);  // reduced into 0..359 without overflow
  }
}

// The source is half-transparent red, blitted at (1, 1), so destination (0, 0) stays untouched and
// (2, 2) is covered.
TEST(BitmapSurface, BltUsesTheBitmapFlagsAndOpacity) {
  auto src = CreateBlankSurface(4, 4);
  src->FillRect(nullptr, 0x80FF0000u);  // half-transparent red
  struct Case {
    uint32_t dest;
    int64_t opacity;
    uint32_t out;
  };
  const Case cases[] = {
      // Onto transparent black the source is copied with its alpha.
      {0x00000000u, 255, 0x80FF0000u},
      {0x00000000u, 0, 0x00000000u},
      // Out of range: nothing is drawn.
      {0x00000000u, 256, 0x00000000u},
      {0x00000000u, -1, 0x00000000u},
  };
  for (const Case& c : cases) {
    auto dest = CreateBlankSurface(4, 4);
    dest->FillRect(nullptr, c.dest);
    BltBitmap(*dest, 1, 1, *src, types::Rect{0, 0, 4, 4}, c.opacity);
    EXPECT_EQ(Px(*dest, 0, 0), c.dest);
    EXPECT_EQ(Px(*dest, 2, 2), c.out) << "opacity " << c.opacity;
  }
  // The source rectangle is cut to the source; huge rectangles are harmless.
  auto dest = CreateBlankSurface(4, 4);
  // These extreme rectangles must be clipped without overflow or out-of-bounds access; the last
  // call stretches a 2x2 source over 8x8, covering (3, 3).
  BltBitmap(*dest, 0, 0, *src, types::Rect{INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX}, 255);
  BltBitmap(*dest, INT32_MAX, INT32_MIN, *src, types::Rect{-5, -5, INT32_MAX, INT32_MAX}, 255);
  StretchBltBitmap(*dest, types::Rect{INT32_MIN, 0, INT32_MAX, 4}, *src, types::Rect{0, 0, 4, 4}, 255);
  StretchBltBitmap(*dest, types::Rect{0, 0, 8, 8}, *src, types::Rect{0, 0, 2, 2}, 255);
  EXPECT_EQ(Px(*dest, 3, 3), 0x80FF0000u);
  // A bitmap drawn onto itself.
  BltBitmap(*src, 1, 0, *src, types::Rect{0, 0, 4, 4}, 255);
}

TEST(BitmapSurface, FillClearAndCopy) {
  auto s = CreateBlankSurface(6, 5);
  FillBitmapRect(*s, types::Rect{1, 1, 2, 2}, 0x11223344u);
  EXPECT_EQ(Px(*s, 1, 1), 0x11223344u);
  EXPECT_EQ(Px(*s, 2, 2), 0x11223344u);
  EXPECT_EQ(Px(*s, 3, 3), 0u);
  // The fill rect is cut to the surface, so (5, 4), the far corner, is written.
  FillBitmapRect(*s, types::Rect{-10, -10, INT32_MAX, INT32_MAX}, 0x00FFFFFFu);
  EXPECT_EQ(Px(*s, 5, 4), 0x00FFFFFFu) << "fills replace alpha too";
  auto copy = CopySurface(*s);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->GetWidth(), 6);
  EXPECT_EQ(copy->GetHeight(), 5);
  EXPECT_EQ(Pixels(*copy), Pixels(*s));
  ClearBitmap(*copy);
  // 30 is the 6 x 5 pixel count.
  EXPECT_EQ(Pixels(*copy), std::vector<uint32_t>(30, 0u));
  EXPECT_EQ(Px(*s, 5, 4), 0x00FFFFFFu) << "the copy is independent";
}

}  // namespace
}  // namespace marl::graphics::test
