// CKvViewport and CKvPlane through the sprite tree: clipping, scrolling and
// the effects laid over a viewport's area; tiling with zoom and with
// negative and huge origins; the order of sprites, viewports and planes;
// random scenes against the per-pixel reference.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <random>

#include "engine/nx_sprite.h"
#include "graphics/kv_plane.h"
#include "graphics/kv_sprite.h"
#include "graphics/kv_viewport.h"
#include "graphics/live_objects.h"
#include "sprite_reference.h"

namespace marl::graphics::test {
namespace {

using engine::CNxSprite;

// Screen size shared by every scene and by both reference painters; the plane reference also uses
// it as the extent of a plane's area.
constexpr int kW = 640, kH = 480;
// The tinted-pixel check and the random viewport test compare only the colour channels through
// this mask.
constexpr uint32_t kRgb = 0x00FFFFFFu;  // the screen's alpha is never shown

// Each test builds its own Scene: a parentless root sprite that spans the whole 640 × 480 target,
// plus the surface that the tree renders into.
struct Scene {
  CNxSprite root{nullptr};
  std::unique_ptr<CNxSurface> target = NewSurface(kW, kH);

  // Opaque black, so that drawn pixels compare whole.
  Scene() {
    const NxRect r{0, 0, kW, kH};
    root.SetRect(&r);
    Fill(0xFF000000u);
  }
  void Fill(uint32_t color) { target->FillRect(nullptr, color); }
  void Render() { root.RenderTree(target.get(), 0, 0, nullptr); }
  // Renders the same tree as 60 strips of 8 rows, passing each strip's top row and its rectangle
  // as the clip; the random tests alternate this with Render, so both ways must give the same
  // pixels.
  void RenderStrips() {
    for (int y = 0; y < kH; y += 8) {
      const NxRect strip{0, y, kW, y + 8};
      root.RenderTree(target.get(), 0, y, &strip);
    }
  }
  // No bounds check: callers keep x in 0..639 and y in 0..479.
  uint32_t At(int x, int y) const { return target->Row32(y)[x]; }
};

// Shows the whole bitmap (a null source rectangle) with its top-left at (x, y) in the parent's
// coordinates.
void Show(CKvSprite& s, CNxSurface* bitmap, int x, int y) {
  s.SetSurface(bitmap, nullptr);
  s.SetX(x);
  s.SetY(y);
}

// ---- Viewports ----

TEST(KvViewport, PlacesChildrenAtItsCornerMovedAgainstItsOriginAndClipsThem) {
  auto bitmap = NumberedSurface(200, 100);
  Scene scene;
  scene.Fill(0xFF000000u);
  CKvViewport viewport(&scene.root);
  viewport.SetViewRect(10, 20, 100, 50);
  EXPECT_EQ(viewport.GetRect().right, 100);
  EXPECT_EQ(viewport.GetX(), 10);
  CKvSprite sprite(&viewport);
  Show(sprite, bitmap.get(), 0, 0);
  viewport.SetOrigin(5, 0);
  scene.Render();
  // The sprite's origin lies at screen (5, 20); the viewport starts at 10.
  EXPECT_EQ(scene.At(10, 20), bitmap->Row32(0)[5]);
  // Column 9 lies left of the viewport, so the sprite is clipped there even though its pixels
  // reach it.
  EXPECT_EQ(scene.At(9, 20), 0xFF000000u);
  // The viewport's last pixel: screen column 109 is 99 into the viewport, plus origin 5 gives
  // source column 104, and row 69 - 20 gives 49.
  EXPECT_EQ(scene.At(109, 69), bitmap->Row32(49)[104]);
  // Right and bottom edges are exclusive: 10 + 100 = 110 and 20 + 50 = 70 both lie outside.
  EXPECT_EQ(scene.At(110, 20), 0xFF000000u);
  EXPECT_EQ(scene.At(50, 70), 0xFF000000u);
  // Scrolling re-places the children.
  viewport.SetOrigin(-10, -5);
  scene.Fill(0xFF000000u);
  scene.Render();
  // Origin (-10, -5) moves children right by 10 and down by 5, so bitmap (0, 0) lands at (10 + 10,
  // 20 + 5); column 19 is inside the viewport but left of the sprite, so it stays black.
  EXPECT_EQ(scene.At(20, 25), bitmap->Row32(0)[0]);
  EXPECT_EQ(scene.At(19, 25), 0xFF000000u);
}

TEST(KvViewport, ColourTintsItsWholeAreaIncludingWhatLiesBelow) {
  auto ground = NewSurface(kW, kH);
  ground->FillRect(nullptr, 0xFF204060u);
  Scene scene;
  CKvSprite below(&scene.root);
  Show(below, ground.get(), 0, 0);
  // z -1 puts the ground below the viewport, which keeps the default z, so the tint falls on
  // pixels drawn before it.
  below.SetZ(-1);
  CKvViewport viewport(&scene.root);
  viewport.SetViewRect(100, 100, 50, 50);
  viewport.SetColor(0x80FF0000u);
  scene.Render();
  // The expected tint comes from the same blend helper, weighted by the colour's alpha of 0x80.
  const uint32_t tinted = engine::NxBlendPixel(0, 0xFF204060u, 0x80FF0000u, 0x80);
  EXPECT_EQ(scene.At(120, 120) & kRgb, tinted & kRgb);
  // Columns 99 and 150 lie just outside the viewport's span of 100..149, so the ground shows
  // untouched there.
  EXPECT_EQ(scene.At(99, 120), 0xFF204060u);
  EXPECT_EQ(scene.At(150, 120), 0xFF204060u);
}

TEST(KvViewport, HidingFlashHidesChildrenAndEffectsForItsFrames) {
  auto bitmap = NewSurface(10, 10);
  bitmap->FillRect(nullptr, 0xFFFFFFFFu);
  Scene scene;
  CKvViewport viewport(&scene.root);
  viewport.SetViewRect(0, 0, 50, 50);
  viewport.SetColor(0xFF00FF00u);
  CKvSprite sprite(&viewport);
  Show(sprite, bitmap.get(), 20, 0);
  // Two hidden frames: frames 0 and 1 must show neither the sprite, at (25, 5), nor the colour, at
  // (5, 5).
  viewport.FlashHide(2);
  for (int frame = 0; frame < 3; ++frame) {
    scene.Fill(0xFF000000u);
    scene.Render();
    // The opaque green colour is laid over the white sprite, so once shown, both points read pure
    // green.
    EXPECT_EQ(scene.At(25, 5), frame < 2 ? 0xFF000000u : 0xFF00FF00u) << frame;
    EXPECT_EQ(scene.At(5, 5), frame < 2 ? 0xFF000000u : 0xFF00FF00u) << frame;
    // Each UpdateFlash after a render advances the flash by one frame.
    viewport.UpdateFlash();
  }
}

TEST(KvViewport, ColourFlashFadesOverItsFrames) {
  Scene scene;
  CKvViewport viewport(&scene.root);
  viewport.SetViewRect(0, 0, 8, 8);
  // A white flash over 4 frames; the loop renders 5 so that the last frame shows the flash fully
  // gone.
  viewport.Flash(0xFFFFFFFFu, 4);
  std::vector<uint32_t> shown;
  for (int frame = 0; frame < 5; ++frame) {
    scene.Fill(0xFF000000u);
    scene.Render();
    // Only the blue byte is kept; over black it carries the mixed amount of white.
    shown.push_back(scene.At(3, 3) & 0xFF);
    viewport.UpdateFlash();
  }
  // Alphas 255, 191, 127, 63, 0 over black: mix(0, 255, F(a)).
  EXPECT_EQ(shown, (std::vector<uint32_t>{255, 191, 127, 63, 0}));
}

TEST(KvViewport, EmptyOrHugeRectanglesAreSafe) {
  auto bitmap = NewSurface(10, 10);
  bitmap->FillRect(nullptr, 0xFFFFFFFFu);
  // Extreme values test overflow in the rectangle arithmetic: {small, small, big, big} ends at
  // small + big = -1, left of the screen, while {-5, -5, big, big} would overflow on -5 + big yet
  // must still cover (5, 5).
  const int32_t big = std::numeric_limits<int32_t>::max(), small = std::numeric_limits<int32_t>::min();
  struct Case {
    int32_t x, y, w, h;
    bool covers;  // whether screen (5, 5) lies inside
  } cases[] = {{0, 0, -10, 10, false}, {0, 0, 0, 0, false},       {small, small, big, big, false},
               {big, big, big, big, false}, {small, 0, -1, 10, false}, {-5, -5, big, big, true}};
  for (const Case& c : cases) {
    Scene scene;
    scene.Fill(0xFF000000u);
    CKvViewport viewport(&scene.root);
    viewport.SetViewRect(c.x, c.y, c.w, c.h);
    viewport.SetColor(0xFF0000FFu);
    // Extreme origins throw the sprite far off; in the covering case the opaque blue colour hides
    // whatever lies below it anyway.
    viewport.SetOrigin(big, small);
    CKvSprite sprite(&viewport);
    Show(sprite, bitmap.get(), 0, 0);
    scene.Render();
    EXPECT_EQ(scene.At(5, 5), c.covers ? 0xFF0000FFu : 0xFF000000u) << c.x << "," << c.y << " " << c.w;
  }
}

// A viewport's rectangle, scroll origin, tone and colours as the reference sees them; the top byte
// of color and flash is the alpha that decides whether each is applied.
struct ViewportSpec {
  int32_t x, y, w, h, ox, oy;
  int32_t red = 0, green = 0, blue = 0, gray = 0;
  uint32_t color = 0, flash = 0;
};

// The effects over the viewport's visible area, in order.
void RefViewportEffects(CNxSurface& t, const ViewportSpec& v) {
  const int l = std::max(0, v.x), top = std::max(0, v.y);
  const int r = std::min(kW, v.x + v.w), b = std::min(kH, v.y + v.h);
  for (int y = top; y < b; ++y) {
    for (int x = l; x < r; ++x) {
      uint32_t p = t.Row32(y)[x];
      if (v.gray > 0) p = engine::NxGrayPixel(p, static_cast<uint32_t>(v.gray));
      if (v.red != 0 || v.green != 0 || v.blue != 0) {
        // Listed blue, green, red so that index i matches the channel in byte i, blue being the
        // lowest.
        const int add[3] = {v.blue, v.green, v.red};
        // Alpha is kept as it was; only the three colour bytes take the offsets, each clamped to
        // 0..255.
        uint32_t q = p & 0xFF000000u;
        for (int i = 0; i < 3; ++i) {
          q |= static_cast<uint32_t>(std::clamp(static_cast<int>(engine::NxChannel(p, i)) + add[i], 0, 255)) << (8 * i);
        }
        p = q;
      }
      for (uint32_t c : {v.color, v.flash}) {
        // A zero alpha skips the blend; for example, 0x80FF0000 mixes red in with weight 0x80.
        if ((c >> 24) > 0) p = engine::NxBlendPixel(0, p, c, c >> 24);
      }
      t.Row32(y)[x] = p;
    }
  }
}

// Random viewports with random sprites in them over a random background.
TEST(KvViewport, RandomViewportsMatchTheReference) {
  for (uint32_t seed = 1; seed <= 30; ++seed) {
    std::mt19937 rng(seed);
    auto background = RandomSurface(kW, kH, rng);
    auto bitmap = RandomSurface(40, 30, rng);
    Scene scene;
    auto expected = NewSurface(kW, kH);
    CopyInto(*expected, *background);
    std::vector<std::unique_ptr<CKvViewport>> viewports;
    std::vector<std::unique_ptr<CKvSprite>> sprites;
    for (int n = 0; n < 3; ++n) {
      // Positions from -30 to 669 and -30 to 509, sizes from 0 to 299 and 0 to 199, and origins
      // from -100 to 99, so viewports can be empty, overhang the edges or lie off screen.
      ViewportSpec v{static_cast<int32_t>(rng() % 700) - 30, static_cast<int32_t>(rng() % 540) - 30,
                     static_cast<int32_t>(rng() % 300), static_cast<int32_t>(rng() % 200),
                     static_cast<int32_t>(rng() % 200) - 100, static_cast<int32_t>(rng() % 200) - 100};
      // Green stays 0 here; red and blue cover -255..255.
      if (rng() % 2) v.red = static_cast<int>(rng() % 511) - 255, v.blue = static_cast<int>(rng() % 511) - 255;
      if (rng() % 3 == 0) v.gray = static_cast<int>(rng() % 256);
      if (rng() % 2) v.color = rng();
      if (rng() % 3 == 0) v.flash = rng();
      auto viewport = std::make_unique<CKvViewport>(&scene.root);
      viewport->SetViewRect(v.x, v.y, v.w, v.h);
      // z follows creation order, so later viewports draw over earlier ones, the same order in
      // which the reference paints them.
      viewport->SetZ(n);
      for (int k = 0; k < 4; ++k) {
        SpriteSpec s;
        // The source rectangle runs from (l, t) to the bitmap's corner (40, 30), so its size
        // varies.
        const int l = static_cast<int>(rng() % 30), t = static_cast<int>(rng() % 20);
        s.src = {l, t, 40, 30};
        s.x = static_cast<int32_t>(rng() % 400) - 100;
        s.y = static_cast<int32_t>(rng() % 300) - 100;
        s.ox = static_cast<int32_t>(rng() % 20);
        s.zoom_x = (rng() % 3) ? 1.0 : 2.0;
        s.angle = (rng() % 3) ? 0.0 : 90.0 * (rng() % 4) + (rng() % 2) * 17.5;
        s.opacity = rng() % 256;
        s.blend = rng() % 3;
        auto sprite = std::make_unique<CKvSprite>(viewport.get());
        sprite->SetSurface(bitmap.get(), &s.src);
        sprite->SetX(s.x), sprite->SetY(s.y), sprite->SetOx(s.ox), sprite->SetZoomX(s.zoom_x);
        sprite->SetAngle(s.angle);
        engine::NxBlt b = sprite->GetBlt();
        b.opacity = s.opacity;
        b.flags |= s.blend;
        sprite->SetBlt(&b, true);
        // The inner max keeps a viewport of width or height 0 from yielding a clip that reaches
        // back onto the screen; the reference draws only when this clip is non-empty.
        const NxRect clip{std::max(0, v.x), std::max(0, v.y), std::min(kW, std::max(0, v.x + v.w)),
                          std::min(kH, std::max(0, v.y + v.h))};
        if (clip.right > clip.left && clip.bottom > clip.top) {
          // The reference places the sprite at the viewport's corner, shifted by the viewport's
          // origin and clipped to its visible part.
          RefDrawSprite(*expected, *bitmap, s, v.x, v.y, clip, v.ox, v.oy);
        }
        sprites.push_back(std::move(sprite));
      }
      // Set after the sprites: they must follow the scroll.
      viewport->SetOrigin(v.ox, v.oy);
      viewport->SetTone({v.red, v.green, v.blue, v.gray});
      viewport->SetColor(v.color);
      if ((v.flash >> 24) != 0) viewport->Flash(v.flash, 5);
      // Effects come after this viewport's sprites and before the next viewport, matching one
      // viewport's output per z step.
      if (v.w > 0 && v.h > 0) RefViewportEffects(*expected, v);
      viewports.push_back(std::move(viewport));
    }
    CopyInto(*scene.target, *background);
    // Odd seeds render in one pass, even seeds in strips.
    if (seed % 2) {
      scene.Render();
    } else {
      scene.RenderStrips();
    }
    const std::string diff = Diff(*scene.target, *expected, kRgb);
    ASSERT_EQ(diff, "") << "seed " << seed;
    // The sprites go first, while the viewports that parent them are still alive.
    sprites.clear();
  }
}

// ---- Planes ----

struct PlaneSpec {
  // The defaults draw the bitmap unscaled, fully opaque, with normal blending and no tone or
  // colour.
  int32_t ox = 0, oy = 0;
  double zoom_x = 1.0, zoom_y = 1.0;
  uint32_t opacity = 255, blend = 0;
  int32_t red = 0, green = 0, blue = 0, gray = 0;
  uint32_t color = 0;
};

// Gives a value in 0..m-1 for any sign of a when m > 0, for example FloorMod(-30, 100) = (-30 +
// 100) % 100 = 70; the 64-bit arithmetic keeps sums of two 32-bit origins from overflowing.
int64_t FloorMod(int64_t a, int64_t m) { return ((a % m) + m) % m; }

// The plane over the 640 × 480 area whose top-left lies at target
// (origin_x, origin_y), limited to clip.
void RefDrawPlane(CNxSurface& t, const CNxSurface& bmp, const PlaneSpec& p, int origin_x, int origin_y,
                  const NxRect& clip, int64_t vp_ox = 0, int64_t vp_oy = 0) {
  const int64_t sw = bmp.GetWidth(), sh = bmp.GetHeight();
  // Tiles under one pixel or beyond 2^29 pixels are not drawn.
  const double fw = std::trunc(sw * p.zoom_x), fh = std::trunc(sh * p.zoom_y);
  // NaN fails every comparison, so the negated test rejects NaN zooms as well as tiles that are
  // too small or too large.
  if (!(fw >= 1 && fh >= 1 && fw <= (1 << 29) && fh <= (1 << 29))) return;
  const int64_t w = static_cast<int64_t>(fw), h = static_cast<int64_t>(fh);
  RefEffects e;
  e.blend = p.blend;
  e.red = p.red, e.green = p.green, e.blue = p.blue, e.gray = p.gray, e.color = p.color;
  // The top-left tile starts at minus the wrapped scroll: with ox 30 and w 100, x0 = -30, so
  // screen column 0 maps to tile column FloorMod(0 + 30, 100) = 30.
  const int64_t x0 = -FloorMod(p.ox + vp_ox, w), y0 = -FloorMod(p.oy + vp_oy, h);
  // Covers the 640 × 480 area starting at the given origin, cut down to the clip.
  for (int y = std::max(clip.top, origin_y); y < std::min(clip.bottom, origin_y + kH); ++y) {
    // StretchIndex maps a coordinate within the zoomed tile back to a row of the source bitmap.
    const int32_t sy = StretchIndex(FloorMod(y - origin_y - y0, h), sh, h);
    for (int x = std::max(clip.left, origin_x); x < std::min(clip.right, origin_x + kW); ++x) {
      const int32_t sx = StretchIndex(FloorMod(x - origin_x - x0, w), sw, w);
      uint32_t& d = t.Row32(y)[x];
      d = RefPixel(d, bmp.Row32(sy)[sx], e, p.opacity);
    }
  }
}

// Sets every field of the spec, so a plane matches exactly what RefDrawPlane is given.
void Apply(CKvPlane& plane, CNxSurface* bitmap, const PlaneSpec& p) {
  plane.SetSurface(bitmap);
  plane.SetOx(p.ox);
  plane.SetOy(p.oy);
  plane.SetZoomX(p.zoom_x);
  plane.SetZoomY(p.zoom_y);
  plane.SetOpacity(static_cast<int>(p.opacity));
  plane.SetBlendType(static_cast<int>(p.blend));
  plane.SetTone({p.red, p.green, p.blue, p.gray});
  plane.SetColor(p.color);
}

TEST(KvPlane, OriginScrollsTheTiles) {
  auto bitmap = NumberedSurface(100, 50);
  struct Case {
    int32_t ox, vp_ox;
    int column_at_0;
  } cases[] = {{30, 0, 30}, {-30, 0, 70}, {5, 10, 15}, {0, 0, 0}, {100, 0, 0}, {-1, 0, 99}};
  for (const Case& c : cases) {
    Scene scene;
    CKvViewport viewport(&scene.root);
    viewport.SetViewRect(0, 0, kW, kH);
    viewport.SetOrigin(c.vp_ox, 0);
    CKvPlane plane(&viewport);
    plane.SetSurface(bitmap.get());
    plane.SetOx(c.ox);
    scene.Render();
    EXPECT_EQ(scene.At(0, 0), bitmap->Row32(0)[c.column_at_0]) << c.ox << " + " << c.vp_ox;
    // The far corner wraps both ways: row 479 % 50 = 29 and a column offset from column_at_0 by
    // 639, modulo the 100-pixel width.
    EXPECT_EQ(scene.At(639, 479), bitmap->Row32(479 % 50)[(639 + c.column_at_0) % 100]);
  }
}

TEST(KvPlane, ZoomSetsTheTileSize) {
  auto bitmap = NumberedSurface(101, 10);
  Scene scene;
  CKvPlane plane(&scene.root);
  plane.SetSurface(bitmap.get());
  // 101 × 0.5 = 50.5 truncates to tiles 50 wide.
  plane.SetZoomX(0.5);
  scene.Render();
  // Tiles 50 wide: column 50 starts the second tile.
  EXPECT_EQ(scene.At(50, 0), bitmap->Row32(0)[0]);
  EXPECT_EQ(scene.At(49, 0), bitmap->Row32(0)[StretchIndex(49, 101, 50)]);
}

TEST(KvPlane, HugeAndHostileValuesDrawNothingOrWrap) {
  auto bitmap = NumberedSurface(7, 5);
  const int32_t big = std::numeric_limits<int32_t>::max(), small = std::numeric_limits<int32_t>::min();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    PlaneSpec spec;
    int32_t vp_ox;
    bool drawn;
  } cases[] = {{{big, small}, big, true},           {{small, big}, small, true},
               {{0, 0, nan, 1.0}, 0, false},        {{0, 0, 0.0, 1.0}, 0, false},
               {{0, 0, -2.0, 1.0}, 0, false},       {{0, 0, 1e300, 1e300}, 0, false},
               {{0, 0, 0.1, 1.0}, 0, false},        {{small, small, 3.0, 0.5}, big, true}};
  for (const Case& c : cases) {
    Scene scene;
    scene.Fill(0xFF000000u);
    CKvViewport viewport(&scene.root);
    viewport.SetViewRect(0, 0, kW, kH);
    viewport.SetOrigin(c.vp_ox, 0);
    CKvPlane plane(&viewport);
    Apply(plane, bitmap.get(), c.spec);
    scene.RenderStrips();
    auto expected = NewSurface(kW, kH);
    expected->FillRect(nullptr, 0xFF000000u);
    RefDrawPlane(*expected, *bitmap, c.spec, 0, 0, NxRect{0, 0, kW, kH}, c.vp_ox);
    EXPECT_EQ(Diff(*scene.target, *expected), "") << c.spec.ox << " " << c.spec.zoom_x;
    // This check holds only where the plane's centre pixel differs from opaque black.
    EXPECT_EQ(scene.At(320, 240) != 0xFF000000u, c.drawn) << c.spec.ox << " " << c.spec.zoom_x;
  }
}

TEST(KvPlane, RandomPlanesMatchTheReference) {
  for (uint32_t seed = 1; seed <= 24; ++seed) {
    std::mt19937 rng(seed);
    auto background = RandomSurface(kW, kH, rng);
    // Bitmap sizes run from 1 × 1 to 90 × 70, so single-pixel tiles are covered too.
    auto bitmap = RandomSurface(1 + static_cast<int>(rng() % 90), 1 + static_cast<int>(rng() % 70), rng);
    PlaneSpec p;
    // Full 32-bit origins, later summed with 32-bit viewport origins, exercise the wrapping at any
    // magnitude.
    p.ox = static_cast<int32_t>(rng());
    p.oy = static_cast<int32_t>(rng());
    // 1.0 appears twice to weight unscaled tiles; 1.37 and 0.8 give tile sizes that are not whole
    // multiples of the bitmap.
    const double zooms[] = {1.0, 1.0, 0.5, 2.0, 1.37, 0.8};
    p.zoom_x = zooms[rng() % 6];
    p.zoom_y = zooms[rng() % 6];
    p.opacity = rng() % 256;
    p.blend = rng() % 3;
    if (rng() % 2) p.red = static_cast<int>(rng() % 511) - 255, p.green = static_cast<int>(rng() % 511) - 255;
    if (rng() % 3 == 0) p.gray = static_cast<int>(rng() % 256);
    if (rng() % 2) p.color = rng();
    // The corner runs from -100 to 199 and the size is fixed at 400 × 300, so the viewport can
    // overhang the top-left or the bottom-right.
    const int32_t vx = static_cast<int32_t>(rng() % 300) - 100, vy = static_cast<int32_t>(rng() % 300) - 100;
    const int32_t vox = static_cast<int32_t>(rng()), voy = static_cast<int32_t>(rng());

    Scene scene;
    CKvViewport viewport(&scene.root);
    viewport.SetViewRect(vx, vy, 400, 300);
    viewport.SetOrigin(vox, voy);
    CKvPlane plane(&viewport);
    Apply(plane, bitmap.get(), p);
    CopyInto(*scene.target, *background);
    if (seed % 2) {
      scene.Render();
    } else {
      scene.RenderStrips();
    }
    auto expected = NewSurface(kW, kH);
    CopyInto(*expected, *background);
    const NxRect clip{std::max(0, vx), std::max(0, vy), std::min(kW, vx + 400), std::min(kH, vy + 300)};
    RefDrawPlane(*expected, *bitmap, p, vx, vy, clip, vox, voy);
    ASSERT_EQ(Diff(*scene.target, *expected), "") << "seed " << seed;
  }
}

TEST(KvPlane, ReleasedAndChangedBitmaps) {
  auto bitmap = NewSurface(8, 8);
  bitmap->FillRect(nullptr, 0xFFFFFFFFu);
  Scene scene;
  CKvPlane plane(&scene.root);
  plane.SetSurface(bitmap.get());
  // A plane is in the Live registry while it exists, which is how ReleaseBitmapFromDisplays can
  // reach it.
  EXPECT_TRUE(CKvPlane::Live().Contains(&plane));
  // Releasing clears the surface and empties the tile source, but the plane still spans the
  // screen, so only its content goes.
  ReleaseBitmapFromDisplays(bitmap.get());
  EXPECT_EQ(plane.GetSurface(), nullptr);
  EXPECT_TRUE(engine::NxRectEmpty(plane.tile_source()));
  EXPECT_EQ(plane.GetRect().right, kW);
  scene.Fill(0xFF000000u);
  scene.Render();
  EXPECT_EQ(scene.At(3, 3), 0xFF000000u);
}

// ---- Order ----

TEST(SpriteOrder, ZThenCreationOrderAcrossSpritesViewportsAndPlanes) {
  // Red covers the screen, green sits inside a 20 × 20 viewport, and blue tiles over everything,
  // so the colour at (5, 5) shows which of the three is topmost.
  auto red = NewSurface(kW, kH), green = NewSurface(10, 10), blue = NewSurface(4, 4);
  red->FillRect(nullptr, 0xFFFF0000u);
  green->FillRect(nullptr, 0xFF00FF00u);
  blue->FillRect(nullptr, 0xFF0000FFu);
  Scene scene;
  CKvSprite a(&scene.root);
  Show(a, red.get(), 0, 0);
  CKvViewport viewport(&scene.root);
  viewport.SetViewRect(0, 0, 20, 20);
  CKvSprite b(&viewport);
  Show(b, green.get(), 0, 0);
  CKvPlane plane(&scene.root);
  plane.SetSurface(blue.get());
  auto top = [&] {
    scene.Render();
    return scene.At(5, 5);
  };
  // Equal z: created later on top.
  EXPECT_EQ(top(), 0xFF0000FFu);
  plane.SetZ(-1);
  // Order is now plane (-1), red sprite (0), viewport (0); the viewport was created after the
  // sprite, so green is on top.
  EXPECT_EQ(top(), 0xFF00FF00u);
  viewport.SetZ(-2);
  // Viewport (-2), plane (-1), sprite (0): red is on top.
  EXPECT_EQ(top(), 0xFFFF0000u);
  a.SetZ(-3);
  // Sprite (-3), viewport (-2), plane (-1): the plane's blue is on top.
  EXPECT_EQ(top(), 0xFF0000FFu);
  // Back to equal z: creation order again.
  a.SetZ(0), viewport.SetZ(0), plane.SetZ(0);
  EXPECT_EQ(top(), 0xFF0000FFu);
  // Hiding the plane uncovers the later-created viewport's green; hiding the viewport too leaves
  // the red sprite.
  plane.SetVisible(false);
  EXPECT_EQ(top(), 0xFF00FF00u);
  viewport.SetVisible(false);
  EXPECT_EQ(top(), 0xFFFF0000u);
}

}  // namespace
}  // namespace marl::graphics::test
