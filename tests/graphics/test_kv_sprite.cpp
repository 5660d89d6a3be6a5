// CKvSprite through the sprite tree: placement boxes, exact quarter turns,
// random sprites (zoom, rotation, mirror, bush, opacity, blend type, tone,
// colour, flash) against the per-pixel reference, painting in strips, the
// rotated-picture cache, bitmap notices, and hostile values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "engine/nx_kernels.h"
#include "engine/nx_sprite.h"
#include "graphics/kv_sprite.h"
#include "graphics/live_objects.h"
#include "sprite_reference.h"

namespace marl::graphics::test {
namespace {

using engine::CNxSprite;

// The scene is 160 × 120, so the 8-row strips of RenderStrips divide it into exactly 15 strips and
// the last one ends at row 120.
constexpr int kW = 160, kH = 120;

// A root node of the scene size and a target to paint it into.
struct Scene {
  CNxSprite root{nullptr};
  std::unique_ptr<CNxSurface> target = NewSurface(kW, kH);

  Scene() {
    const NxRect r{0, 0, kW, kH};
    // The root's rectangle covers the whole target, so every sprite placed under it is drawn
    // relative to the target's top-left corner.
    root.SetRect(&r);
  }
  void Fill(uint32_t color) { target->FillRect(nullptr, color); }
  void Render() { root.RenderTree(target.get(), 0, 0, nullptr); }
  // The way the screen paints: one 8-row strip at a time.
  void RenderStrips() {
    // Each pass gives the strip's top as the y offset and the strip itself as the clip, so a
    // sprite crossing a strip boundary is painted in pieces that must join without seams.
    for (int y = 0; y < kH; y += 8) {
      const NxRect strip{0, y, kW, y + 8};
      root.RenderTree(target.get(), 0, y, &strip);
    }
  }
  // Reads through the row pointer with no bounds check: callers keep x in [0, 160) and y in [0,
  // 120).
  uint32_t At(int x, int y) const { return target->Row32(y)[x]; }
};

// The source rectangle is set together with the bitmap first; flash is not set here, and callers
// that need it call Flash themselves.
void Apply(CKvSprite& sprite, CNxSurface* bitmap, const SpriteSpec& s) {
  sprite.SetSurface(bitmap, &s.src);
  sprite.SetX(s.x);
  sprite.SetY(s.y);
  sprite.SetOx(s.ox);
  sprite.SetOy(s.oy);
  sprite.SetZoomX(s.zoom_x);
  sprite.SetZoomY(s.zoom_y);
  sprite.SetAngle(s.angle);
  sprite.SetMirror(s.mirror);
  sprite.SetBushDepth(s.bush);
  engine::NxBlt b = sprite.GetBlt();
  b.opacity = s.opacity;
  // Only the low three bits of the flags are replaced by the blend type (0 to 2 from RandomSpec);
  // every other flag of the default block is kept.
  b.flags = (b.flags & ~7u) | s.blend;
  sprite.SetBlt(&b, true);
  sprite.SetTone(s.red, s.green, s.blue);
  sprite.SetGray(s.gray);
  sprite.SetColor(s.color);
}

TEST(KvSprite, StartsEmptyWithTheDefaultBlock) {
  Scene scene;
  CKvSprite sprite(&scene.root);
  EXPECT_EQ(sprite.GetBlt().flags, 0x80000810u);
  EXPECT_EQ(sprite.GetBlt().opacity, 255u);
  EXPECT_EQ(sprite.zoom_x(), 1.0);
  EXPECT_TRUE(sprite.IsVisible());
  // Construction alone registers the sprite in the live list, and its rectangle stays empty until
  // a bitmap is set.
  EXPECT_TRUE(CKvSprite::Live().Contains(&sprite));
  EXPECT_TRUE(engine::NxRectEmpty(sprite.GetRect()));
}

TEST(KvSprite, LeavesTheEngineListWhenDestroyed) {
  Scene scene;
  auto* sprite = new CKvSprite(&scene.root);
  EXPECT_TRUE(CKvSprite::Live().Contains(sprite));
  delete sprite;
  // Only the pointer value is compared here; the deleted object is never touched.
  EXPECT_FALSE(CKvSprite::Live().Contains(sprite));
}

// The name becomes the instantiated test's name through the generator passed to
// INSTANTIATE_TEST_SUITE_P.
struct BoxCase {
  const char* name;
  SpriteSpec spec;
  NxRect box;
};

class PlacementBox : public ::testing::TestWithParam<BoxCase> {};

TEST_P(PlacementBox, IsComputedAsWritten) {
  const BoxCase& c = GetParam();
  auto bitmap = NewSurface(64, 64);
  Scene scene;
  CKvSprite sprite(&scene.root);
  Apply(sprite, bitmap.get(), c.spec);
  EXPECT_EQ(sprite.box().left, c.box.left);
  EXPECT_EQ(sprite.box().top, c.box.top);
  EXPECT_EQ(sprite.box().right, c.box.right);
  EXPECT_EQ(sprite.box().bottom, c.box.bottom);
  // The node shows exactly the box, its position at the box's corner.
  EXPECT_TRUE(engine::NxRectEqual(sprite.GetRect(), c.box));
  EXPECT_EQ(sprite.GetX(), c.box.left);
  EXPECT_EQ(sprite.GetY(), c.box.top);
}

// Fields not passed keep SpriteSpec's defaults, so mirror, bush, opacity, blend, tone, colour and
// flash stay neutral unless a caller sets them.
SpriteSpec Spec(NxRect src, int x, int y, int ox, int oy, double zx, double zy, double angle) {
  SpriteSpec s;
  s.src = src;
  s.x = x, s.y = y, s.ox = ox, s.oy = oy, s.zoom_x = zx, s.zoom_y = zy, s.angle = angle;
  return s;
}

// In ZoomedAboutTheOrigin, left = 100 − 16 × 2 = 68 and the width is 32 × 2 = 64. In QuarterTurn,
// a 32 × 16 source turned 90° becomes 16 wide and 32 high, with its bottom at y 100. In Truncated,
// −4.5 becomes −4 and adding the width 15 gives 11. In HalfTurnAboutTheCentre, the box turns about
// (10, 5) and stays centred on (50, 50).
INSTANTIATE_TEST_SUITE_P(
    KvSprite, PlacementBox,
    ::testing::Values(
        BoxCase{"ZoomedAboutTheOrigin", Spec({0, 0, 32, 8}, 100, 10, 16, 0, 2.0, 1.0, 0), {68, 10, 132, 18}},
        BoxCase{"QuarterTurn", Spec({0, 0, 32, 16}, 100, 100, 0, 0, 1, 1, 90), {100, 68, 116, 100}},
        // Truncation toward zero on both sides of 0.
        BoxCase{"Truncated", Spec({0, 0, 10, 10}, 0, 0, 3, 3, 1.5, 1.5, 0), {-4, -4, 11, 11}},
        BoxCase{"HalfTurnAboutTheCentre", Spec({0, 0, 20, 10}, 50, 50, 10, 5, 1, 1, 180), {40, 45, 60, 55}},
        BoxCase{"FullTurnIsUnrotatedBox", Spec({0, 0, 20, 10}, 50, 50, 0, 0, 1, 1, 360), {50, 50, 70, 60}}),
    [](const auto& info) { return std::string(info.param.name); });

// Quarter turns are permutations of the source pixels: nothing is lost or
// doubled, also for −90 and 450.
struct TurnCase {
  double angle;
  // Each angle is reduced to a count in 0..3: −90 gives 3, 450 gives 1, and −360 gives 0.
  int quarter;  // counterclockwise quarter turns
};

class QuarterTurn : public ::testing::TestWithParam<TurnCase> {};

TEST_P(QuarterTurn, IsAnExactPermutation) {
  const TurnCase& c = GetParam();
  auto bitmap = NumberedSurface(12, 7);
  // Only whole zooms are used, so each source pixel becomes a zoom × zoom block and dividing a box
  // coordinate by the zoom finds its source pixel exactly.
  for (double zoom : {1.0, 2.0}) {
    Scene scene;
    scene.Fill(0xFF000000u);
    CKvSprite sprite(&scene.root);
    Apply(sprite, bitmap.get(), Spec({0, 0, 12, 7}, 60, 60, 0, 0, zoom, zoom, c.angle));
    scene.Render();
    const NxRect box = sprite.box();
    // With zoom 2 the turned picture is 24 × 14, so at 90° the box must be 14 wide and 24 high.
    const int w = 12 * static_cast<int>(zoom), h = 7 * static_cast<int>(zoom);
    ASSERT_EQ(box.right - box.left, c.quarter % 2 ? h : w);
    ASSERT_EQ(box.bottom - box.top, c.quarter % 2 ? w : h);
    for (int i = 0; i < box.bottom - box.top; ++i) {
      for (int j = 0; j < box.right - box.left; ++j) {
        // The zoomed source pixel (u, v) that lands on box pixel (j, i).
        int u = 0, v = 0;
        switch (c.quarter) {
          case 0: u = j, v = i; break;
          // For one counterclockwise turn, box pixel (0, 0) shows source pixel (w − 1, 0), since
          // the source's top-right corner ends up at the top-left.
          case 1: u = w - 1 - i, v = j; break;
          case 2: u = w - 1 - j, v = h - 1 - i; break;
          case 3: u = i, v = h - 1 - j; break;
        }
        ASSERT_EQ(scene.At(box.left + j, box.top + i), bitmap->Row32(v / static_cast<int>(zoom))[u / static_cast<int>(zoom)])
            << "angle " << c.angle << " zoom " << zoom << " at box pixel " << j << ", " << i;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(KvSprite, QuarterTurn,
                         ::testing::Values(TurnCase{90, 1}, TurnCase{180, 2}, TurnCase{270, 3}, TurnCase{-90, 3},
                                           TurnCase{450, 1}, TurnCase{-360, 0}));

TEST(KvSprite, MirroredQuarterTurnIsTheMirroredPictureTurned) {
  auto bitmap = NumberedSurface(10, 6);
  Scene scene;
  scene.Fill(0xFF000000u);
  CKvSprite sprite(&scene.root);
  SpriteSpec s = Spec({0, 0, 10, 6}, 40, 40, 0, 0, 1, 1, 90);
  s.mirror = true;
  Apply(sprite, bitmap.get(), s);
  scene.Render();
  const NxRect box = sprite.box();
  // A 10 × 6 source turned 90° at (40, 40) is 6 wide and 10 high, so its top is 40 − 10 = 30.
  ASSERT_EQ(box.left, 40);
  ASSERT_EQ(box.top, 30);
  // Turned: box pixel (j, i) shows (9 − i, j); mirrored first: (i, j).
  for (int i = 0; i < 10; ++i) {
    // Mirroring maps source column u to 9 − u before the turn, so the turned lookup (9 − i, j)
    // becomes (i, j).
    for (int j = 0; j < 6; ++j) ASSERT_EQ(scene.At(box.left + j, box.top + i), bitmap->Row32(j)[i]);
  }
}

// The source rectangle is never empty and lies inside the bitmap: left is in [0, bw) and right is
// in [left + 1, bw]. The position spills 20 pixels past every edge of the scene so that clipping
// is exercised.
SpriteSpec RandomSpec(std::mt19937& rng, int bw, int bh) {
  SpriteSpec s;
  const int l = static_cast<int>(rng() % bw), t = static_cast<int>(rng() % bh);
  s.src = {l, t, l + 1 + static_cast<int>(rng() % (bw - l)), t + 1 + static_cast<int>(rng() % (bh - t))};
  s.x = static_cast<int>(rng() % (kW + 40)) - 20;
  s.y = static_cast<int>(rng() % (kH + 40)) - 20;
  s.ox = static_cast<int>(rng() % 40) - 10;
  s.oy = static_cast<int>(rng() % 40) - 10;
  const double zooms[] = {1.0, 1.0, 2.0, 0.5, 1.5, 3.0, 0.75};
  // One zoom in four is continuous, 0.3 + k / 400 for k below 1000, which gives values from 0.3 to
  // 2.7975; the rest come from the table, where 1.0 appears twice.
  s.zoom_x = rng() % 4 == 0 ? 0.3 + (rng() % 1000) / 400.0 : zooms[rng() % 7];
  s.zoom_y = rng() % 3 == 0 ? s.zoom_x : zooms[rng() % 7];
  const double angles[] = {0, 0, 0, 90, 180, 270, -90, 30, 45, 1};
  // The continuous case gives hundredths of a degree in [−360, 359.99].
  s.angle = rng() % 4 == 0 ? (rng() % 72000) / 100.0 - 360.0 : angles[rng() % 10];
  s.mirror = rng() % 3 == 0;
  s.bush = rng() % 3 == 0 ? static_cast<int>(rng() % 30) : 0;
  s.opacity = rng() % 3 == 0 ? rng() % 256 : 255;
  s.blend = rng() % 3;
  if (rng() % 2) {
    s.red = static_cast<int>(rng() % 511) - 255;
    s.green = static_cast<int>(rng() % 511) - 255;
    s.blue = static_cast<int>(rng() % 511) - 255;
  }
  if (rng() % 3 == 0) s.gray = static_cast<int>(rng() % 256);
  if (rng() % 2) s.color = rng();
  // rng() may return 0 here, which leaves the sprite without a flash.
  if (rng() % 3 == 0) s.flash = rng();
  return s;
}

// Many random sprites, each over a random background, drawn whole and in
// strips, at every kernel level, against the reference.
TEST(KvSprite, RandomSpritesMatchTheReference) {
  using engine::NxDrawLocal::NxSimdLevel;
  // Scalar and SSE2 are always tested and AVX2 only where the CPU has it; seed % levels.size()
  // cycles through the levels across seeds.
  std::vector<NxSimdLevel> levels{NxSimdLevel::kScalar, NxSimdLevel::kSse2};
  if (engine::NxDrawLocal::NxCpuHasAvx2()) levels.push_back(NxSimdLevel::kAvx2);
  const NxSimdLevel saved = engine::NxDrawLocal::NxGetSimdLevel();
  for (uint32_t seed = 1; seed <= 400; ++seed) {
    std::mt19937 rng(seed);
    auto bitmap = RandomSurface(24 + static_cast<int>(rng() % 20), 16 + static_cast<int>(rng() % 20), rng);
    const SpriteSpec s = RandomSpec(rng, bitmap->GetWidth(), bitmap->GetHeight());
    auto background = RandomSurface(kW, kH, rng);
    auto expected = NewSurface(kW, kH);
    CopyInto(*expected, *background);
    // The expected frame is the reference painter's output over a copy of the same background,
    // clipped to the whole scene.
    RefDrawSprite(*expected, *bitmap, s, 0, 0, NxRect{0, 0, kW, kH});

    engine::NxDrawLocal::NxSetSimdLevel(levels[seed % levels.size()]);
    Scene scene;
    CKvSprite sprite(&scene.root);
    Apply(sprite, bitmap.get(), s);
    // A nonzero flash is given 3 frames here.
    if (s.flash != 0) sprite.Flash(s.flash, 3);
    CopyInto(*scene.target, *background);
    if (seed % 2) {
      scene.Render();
    } else {
      scene.RenderStrips();
    }
    const std::string diff = Diff(*scene.target, *expected);
    // The saved level is restored before the assertion, so a failing seed does not leave the
    // kernels at another level for later tests.
    engine::NxDrawLocal::NxSetSimdLevel(saved);
    ASSERT_EQ(diff, "") << "seed " << seed << " angle " << s.angle << " zoom " << s.zoom_x << "," << s.zoom_y
                        << " mirror " << s.mirror << " bush " << s.bush;
  }
}

TEST(KvSprite, BushDrawsTheBottomRowsAtHalfOpacity) {
  auto bitmap = NewSurface(4, 32);
  bitmap->FillRect(nullptr, 0xFFFFFFFFu);
  // Column 0's blue channel carries the source row number, so the band's rows show which source
  // rows were drawn; the other columns stay white.
  for (int y = 0; y < 32; ++y) bitmap->Row32(y)[0] = 0xFF000000u | static_cast<uint32_t>(y);
  for (double zoom_y : {1.0, 2.0}) {
    Scene scene;
    scene.Fill(0xFF000000u);
    CKvSprite sprite(&scene.root);
    SpriteSpec s = Spec({0, 0, 4, 32}, 0, 0, 0, 0, 1, zoom_y, 0);
    s.bush = 8;
    Apply(sprite, bitmap.get(), s);
    scene.Render();
    const int h = static_cast<int>(32 * zoom_y);
    for (int y = 0; y < h; ++y) {
      // The band is counted in screen rows, so it is 8 rows deep at both zooms rather than 8
      // source rows.
      const bool band = y >= h - 8;
      // Half opacity: F(127) = 128 moves black half-way to white.
      EXPECT_EQ(scene.At(1, y), band ? 0xFF7F7F7Fu : 0xFFFFFFFFu) << "row " << y;
    }
    // With zoom_y 2 the 8 band rows show the bottom 4 source rows.
    EXPECT_EQ(scene.At(0, h - 8) & 0xFF, zoom_y == 1.0 ? 24u / 2 : 28u / 2);
    EXPECT_EQ(scene.At(0, h - 1) & 0xFF, 31u / 2);
  }
}

TEST(KvSprite, BushDeeperThanTheSpriteDrawsAllOfItAtHalfOpacity) {
  auto bitmap = NewSurface(4, 4);
  bitmap->FillRect(nullptr, 0xFFFFFFFFu);
  // The depths are equal to the height, one more than it, and far beyond it; all must give the
  // same result. Row 4, below the sprite, must stay black.
  for (int depth : {4, 5, 1000000}) {
    Scene scene;
    scene.Fill(0xFF000000u);
    CKvSprite sprite(&scene.root);
    SpriteSpec s = Spec({0, 0, 4, 4}, 0, 0, 0, 0, 1, 1, 0);
    s.bush = depth;
    Apply(sprite, bitmap.get(), s);
    scene.Render();
    for (int y = 0; y < 4; ++y) EXPECT_EQ(scene.At(2, y), 0xFF7F7F7Fu) << depth;
    EXPECT_EQ(scene.At(2, 4), 0xFF000000u);
  }
}

TEST(KvSprite, FlashFadesOverItsFramesAndHidingLastsItsFrames) {
  Scene scene;
  CKvSprite sprite(&scene.root);
  sprite.Flash(0xFFFFFFFFu, 4);
  std::vector<uint32_t> alphas;
  for (int i = 0; i < 5; ++i) {
    alphas.push_back(sprite.flash().alpha());
    sprite.UpdateFlash();
  }
  // Each value is 255 × frames left / 4, truncated: 255 × 3 / 4 = 191.25 gives 191.
  EXPECT_EQ(alphas, (std::vector<uint32_t>{255, 191, 127, 63, 0}));
  EXPECT_EQ(sprite.flash().frames, 0);

  sprite.FlashHide(3);
  int hidden = 0;
  while (sprite.flash().hides) {
    ++hidden;
    sprite.UpdateFlash();
  }
  EXPECT_EQ(hidden, 3);
  sprite.FlashHide(-7);
  // A negative hide count still leaves one frame in the expected state.
  EXPECT_EQ(sprite.flash().frames, 1);
  // The longest flash fades by its own fraction, without overflow.
  sprite.Flash(0xFF808080u, 0x7FFFFFFF);
  sprite.UpdateFlash();
  // 255 × 0x7FFFFFFE does not fit in 32 bits, yet one update must give exactly 254 with one frame
  // fewer.
  EXPECT_EQ(sprite.flash().alpha(), 254u);
  EXPECT_EQ(sprite.flash().frames, 0x7FFFFFFE);
}

TEST(KvSprite, FlashHidesAndColoursTheDrawnSprite) {
  auto bitmap = NewSurface(8, 8);
  bitmap->FillRect(nullptr, 0xFF102030u);
  Scene scene;
  CKvSprite sprite(&scene.root);
  // With a null source rectangle, the expected pixel at (3, 3) shows that the whole 8 × 8 bitmap
  // is drawn at the origin.
  sprite.SetSurface(bitmap.get(), nullptr);
  sprite.FlashHide(1);
  scene.Fill(0xFF000000u);
  scene.Render();
  EXPECT_EQ(scene.At(3, 3), 0xFF000000u);
  sprite.UpdateFlash();
  // After the one hidden frame is consumed, a full-alpha white flash must cover the sprite
  // entirely.
  sprite.Flash(0xFFFFFFFFu, 2);
  scene.Render();
  EXPECT_EQ(scene.At(3, 3), 0xFFFFFFFFu);
  // A weaker flash than the own colour: the colour wins.
  sprite.SetColor(0x96FF0000u);
  sprite.Flash(0x6400FF00u, 2);
  scene.Render();
  // The colour's alpha 0x96 is above the flash's 0x64, so the result is the sprite coloured by its
  // own colour, with the flash playing no part.
  EXPECT_EQ(scene.At(3, 3), engine::NxColorPixel(0xFF102030u, 0x96FF0000u));
}

TEST(KvSprite, RotatedPictureIsRebuiltOnlyWhenItsShapeChanges) {
  auto bitmap = NumberedSurface(16, 16);
  Scene scene;
  CKvSprite sprite(&scene.root);
  Apply(sprite, bitmap.get(), Spec({0, 0, 16, 16}, 50, 50, 8, 8, 1.5, 1.5, 30));
  scene.Render();
  EXPECT_EQ(sprite.rotation_builds(), 1);
  const CNxSurface* image = sprite.rotated_image();
  ASSERT_NE(image, nullptr);
  // Half again the box's larger side.
  const int side = std::max(sprite.box().right - sprite.box().left, sprite.box().bottom - sprite.box().top);
  // The kept picture is square-sized from the larger side of the placement box, with half as much
  // again added.
  EXPECT_EQ(image->GetWidth(), side * 3 / 2);

  // Moving, opacity, tone and bush do not rebuild.
  sprite.SetX(60);
  sprite.SetY(20);
  sprite.SetTone(10, 0, 0);
  sprite.SetBushDepth(3);
  scene.Render();
  scene.Render();
  EXPECT_EQ(sprite.rotation_builds(), 1);
  // The angle, a zoom, the mirror, the source and the change notice do; a
  // slightly different angle keeps the image surface.
  int builds = 1;
  for (auto change : std::vector<void (*)(CKvSprite&, CNxSurface*)>{
           [](CKvSprite& s, CNxSurface*) { s.SetAngle(31); },
           [](CKvSprite& s, CNxSurface*) { s.SetZoomX(1.4); },
           [](CKvSprite& s, CNxSurface*) { s.SetMirror(true); },
           [](CKvSprite& s, CNxSurface* b) { NxRect r{1, 1, 15, 15}; s.SetSurface(b, &r); },
           [](CKvSprite&, CNxSurface* b) { NotifyBitmapChanged(b); }}) {
    // Each change is followed by one render, which must rebuild exactly once; the build count
    // rises by one per entry.
    change(sprite, bitmap.get());
    scene.Render();
    EXPECT_EQ(sprite.rotation_builds(), ++builds);
  }
  // The shape changed five times, yet the same surface object is reused.
  EXPECT_EQ(sprite.rotated_image(), image);
  // Setting an equal value changes nothing.
  sprite.SetAngle(31);
  sprite.SetMirror(true);
  scene.Render();
  EXPECT_EQ(sprite.rotation_builds(), builds);
}

TEST(KvSprite, RotatedSourceOutsideTheBitmapKeepsThePreviousPicture) {
  auto bitmap = NumberedSurface(16, 16);
  Scene scene;
  CKvSprite sprite(&scene.root);
  Apply(sprite, bitmap.get(), Spec({0, 0, 16, 16}, 50, 50, 0, 0, 1, 1, 90));
  scene.Fill(0);
  scene.Render();
  // (55, 45) lies inside the turned 16 × 16 box at {50, 34, 66, 50}.
  const uint32_t shown = scene.At(55, 45);
  EXPECT_NE(shown, 0u);
  const NxRect outside{-4, 0, 12, 16};
  sprite.SetSourceRect(&outside);
  scene.Fill(0);
  scene.Render();
  EXPECT_EQ(scene.At(55, 45), shown);
  // A new sprite with such a source shows a blank picture.
  CKvSprite fresh(&scene.root);
  Apply(fresh, bitmap.get(), Spec(outside, 120, 50, 0, 0, 1, 1, 90));
  scene.Fill(0);
  scene.Render();
  // (125, 45) lies inside this sprite's box at {120, 34, 136, 50}, so nothing at all was drawn
  // there.
  EXPECT_EQ(scene.At(125, 45), 0u);
}

TEST(KvSprite, ReleasedBitmapIsNoLongerDrawn) {
  auto bitmap = NewSurface(8, 8);
  bitmap->FillRect(nullptr, 0xFFFFFFFFu);
  Scene scene;
  CKvSprite a(&scene.root), b(&scene.root);
  a.SetSurface(bitmap.get(), nullptr);
  b.SetSurface(bitmap.get(), nullptr);
  b.SetX(20);
  // The release comes before the bitmap is destroyed, so both sprites drop their pointer while the
  // surface still exists.
  ReleaseBitmapFromDisplays(bitmap.get());
  bitmap.reset();
  EXPECT_EQ(a.GetSurface(), nullptr);
  EXPECT_EQ(b.GetSurface(), nullptr);
  // The source rectangle stays; nothing is drawn.
  EXPECT_EQ(a.source_rect().right, 8);
  scene.Fill(0xFF000000u);
  scene.Render();
  EXPECT_EQ(scene.At(2, 2), 0xFF000000u);
  EXPECT_EQ(scene.At(22, 2), 0xFF000000u);
}

// Values no game should use: nothing drawn, nothing crashes, no hang.
TEST(KvSprite, HostileValuesDrawNothingOrClip) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  auto bitmap = NumberedSurface(32, 32);
  struct Case {
    const char* name;
    SpriteSpec spec;
    bool drawn;
  };
  const int32_t big = std::numeric_limits<int32_t>::max(), small = std::numeric_limits<int32_t>::min();
  const Case cases[] = {
      {"nan angle", Spec({0, 0, 32, 32}, 10, 10, 0, 0, 1, 1, nan), false},
      {"infinite angle", Spec({0, 0, 32, 32}, 10, 10, 0, 0, 1, 1, inf), false},
      {"nan zoom", Spec({0, 0, 32, 32}, 10, 10, 0, 0, nan, 1, 0), false},
      {"nan zoom rotated", Spec({0, 0, 32, 32}, 10, 10, 0, 0, 1, nan, 30), false},
      {"infinite zoom", Spec({0, 0, 32, 32}, 10, 10, 0, 0, inf, 1, 0), false},
      {"huge zoom", Spec({0, 0, 32, 32}, 10, 10, 0, 0, 1e12, 1e12, 0), false},
      {"zoom 1e6 stays placeable", Spec({1, 1, 2, 2}, 0, 0, 0, 0, 1e6, 1e6, 0), true},
      {"zoom 100 rotated by a degree", Spec({0, 0, 32, 32}, 10, 10, 0, 0, 100, 100, 1), false},
      {"negative zoom -100 rotated", Spec({0, 0, 32, 32}, 10, 10, 0, 0, -100, 1, 1), false},
      {"negative zoom", Spec({0, 0, 32, 32}, 40, 40, 0, 0, -1, 1, 0), false},
      {"zero zoom", Spec({0, 0, 32, 32}, 40, 40, 0, 0, 0, 0, 0), false},
      {"zero zoom rotated", Spec({0, 0, 32, 32}, 40, 40, 0, 0, 0, 0, 45), false},
      {"x at the top of the range", Spec({0, 0, 32, 32}, big, 0, 0, 0, 1, 1, 0), false},
      {"x at the bottom of the range", Spec({0, 0, 32, 32}, small, small, 0, 0, 1, 1, 0), false},
      {"origin at the bottom of the range", Spec({0, 0, 32, 32}, 0, 0, small, small, 1, 1, 30), false},
      {"source far outside", Spec({big - 10, big - 10, big, big}, 0, 0, 0, 0, 1, 1, 0), false},
      {"source far outside rotated", Spec({small, small, small + 20, small + 20}, 20, 20, 0, 0, 1, 1, 10), false},
  };
  for (const Case& c : cases) {
    Scene scene;
    scene.Fill(0xFF000000u);
    CKvSprite sprite(&scene.root);
    SpriteSpec s = c.spec;
    // A bush depth is added to every case so that the bush path also meets these values.
    s.bush = 5;
    Apply(sprite, bitmap.get(), s);
    scene.Render();
    bool drawn = false;
    // The scan stops after the first row containing a non-black pixel; only whether anything was
    // drawn matters.
    for (int y = 0; y < kH && !drawn; ++y) {
      for (int x = 0; x < kW; ++x) drawn = drawn || scene.At(x, y) != 0xFF000000u;
    }
    EXPECT_EQ(drawn, c.drawn) << c.name;
  }
}

}  // namespace
}  // namespace marl::graphics::test
