// CKvWindow through the sprite tree, against a skin the tests paint
// themselves: every piece at its place for windows of many sizes (stretched
// and tiled backs, the frame, the cursor, the contents with their scroll
// origin, the arrows), opacities, the blinking cursor and the pause sign
// step by step, ordering against other sprites, what is rebuilt when, and
// skins, sizes and cursors that are too small, negative or huge.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>

#include "engine/nx_pixel.h"
#include "engine/nx_screen.h"
#include "engine/nx_sprite.h"
#include "graphics/kv_sprite.h"
#include "graphics/kv_viewport.h"
#include "graphics/kv_window.h"
#include "platform/window.h"
#include "sprite_reference.h"
#include "window_reference.h"

namespace marl::graphics::test {
namespace {

using engine::CNxSprite;

constexpr int kW = 640, kH = 480;
constexpr uint32_t kBlack = 0xFF000000u;

struct Scene {
  CNxSprite root{nullptr};
  std::unique_ptr<CNxSurface> target = NewSurface(kW, kH);

  Scene() {
    const NxRect r{0, 0, kW, kH};
    root.SetRect(&r);
  }
  // Painted in strips of 8 rows, as the screen paints.
  void Render() {
    target->FillRect(nullptr, kBlack);
    for (int y = 0; y < kH; y += 8) {
      const NxRect strip{0, y, kW, y + 8};
      root.RenderTree(target.get(), 0, y, &strip);
    }
  }
  uint32_t At(int x, int y) const { return target->Row32(y)[x]; }
};

// The window as the reference sees it, drawn at (wx, wy) over black.
std::string CompareWindow(const Scene& scene, const WindowSpec& spec, int wx, int wy) {
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      uint32_t c;
      if (!WindowPixel(spec, x - wx, y - wy, &c)) continue;
      const uint32_t expected = c == 0 ? kBlack : c;
      if (scene.At(x, y) != expected) {
        char buf[128];
        std::snprintf(buf, sizeof buf, "screen (%d, %d) = window (%d, %d): %08x, expected %08x", x, y, x - wx,
                      y - wy, scene.At(x, y), expected);
        return buf;
      }
    }
  }
  return {};
}

struct Layout {
  int w, h;
  bool stretch;
  bool contents;
  int ox, oy;
  NxRect cursor;
};

class WindowLayout : public ::testing::TestWithParam<Layout> {};

TEST_P(WindowLayout, ShowsEveryPieceAtItsPlace) {
  const Layout& l = GetParam();
  auto skin = TestSkin();
  auto contents = NumberedSurface(200, 100);
  Scene scene;
  auto window = std::make_unique<CKvWindow>(&scene.root);
  window->SetWindowskin(skin.get());
  window->SetX(40);
  window->SetY(30);
  window->SetWidth(l.w);
  window->SetHeight(l.h);
  window->SetStretch(l.stretch);
  if (l.contents) window->SetContents(contents.get());
  window->SetOx(l.ox);
  window->SetOy(l.oy);
  window->SetCursorRect(l.cursor);
  scene.Render();
  WindowSpec spec;
  spec.w = l.w;
  spec.h = l.h;
  spec.stretch = l.stretch;
  spec.contents = l.contents ? contents.get() : nullptr;
  spec.ox = l.ox;
  spec.oy = l.oy;
  spec.cursor = l.cursor;
  EXPECT_EQ(CompareWindow(scene, spec, 40, 30), "");
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, WindowLayout,
    ::testing::Values(Layout{160, 96, true, true, 0, 0, {4, 8, 44, 40}},
                      Layout{160, 96, false, true, 5, 7, {0, 0, 32, 32}},
                      // Wider than the background: tiling repeats it every 128 pixels.
                      Layout{300, 200, false, false, 0, 0, {10, 10, 110, 42}},
                      Layout{300, 200, true, true, 72, 0, {-20, -20, 30, 30}},
                      // Exactly the background's size inside: no scaling.
                      Layout{132, 132, true, false, 0, 0, {0, 0, 28 + 4, 28 + 4}},
                      // Smaller than the frame's pieces and the cursor's.
                      Layout{20, 12, true, true, 0, 0, {0, 0, 3, 3}},
                      Layout{33, 40, false, true, -10, -3, {-16, -16, 1, 1}},
                      Layout{600, 440, true, true, 0, 60, {0, 0, 568, 32}},
                      // Nothing at all.
                      Layout{0, 96, true, true, 0, 0, {0, 0, 32, 32}},
                      Layout{160, -5, true, true, 0, 0, {0, 0, 32, 32}}));

TEST(KvWindow, ContentsShowTheirOriginInsideTheMargin) {
  // 160 × 96 shows 128 × 64 pixels of contents from (ox, oy) at (16, 16).
  auto skin = TestSkin();
  auto contents = NumberedSurface(300, 200);
  Scene scene;
  auto window = std::make_unique<CKvWindow>(&scene.root);
  window->SetWindowskin(skin.get());
  window->SetWidth(160);
  window->SetHeight(96);
  window->SetContents(contents.get());
  window->SetOx(30);
  window->SetOy(40);
  scene.Render();
  EXPECT_EQ(scene.At(16, 16), contents->Row32(40)[30]);
  EXPECT_EQ(scene.At(143, 79), contents->Row32(40 + 63)[30 + 127]);
  EXPECT_EQ(scene.At(144, 79), kFrameRight1);
  EXPECT_EQ(scene.At(143, 80), kFrameBottom1);
  // The cursor does not scroll with the contents.
  window->SetContents(nullptr);
  window->SetCursorRect(NxRect{0, 0, 32, 32});
  scene.Render();
  EXPECT_EQ(scene.At(16, 16), kCursorTL);
}

TEST(KvWindow, ArrowsFollowTheScrollOrigin) {
  auto skin = TestSkin();
  auto contents = NumberedSurface(200, 100);
  Scene scene;
  auto window = std::make_unique<CKvWindow>(&scene.root);
  window->SetWindowskin(skin.get());
  window->SetWidth(160);
  window->SetHeight(96);
  // Without contents the arrows are never shown.
  scene.Render();
  EXPECT_EQ(scene.At(148, 40), kFrameRight1);
  window->SetContents(contents.get());
  scene.Render();
  EXPECT_EQ(scene.At(4, 40), kFrameLeft1) << "left arrow hidden at ox 0";
  EXPECT_EQ(scene.At(148, 40), kArrowRight);
  EXPECT_EQ(scene.At(72, 84), kArrowDown) << "100 − 96 + 32 > 0";
  EXPECT_EQ(scene.At(72, 4), kFrameTop1) << "up arrow hidden at oy 0";
  window->SetOx(72);
  window->SetOy(36);
  scene.Render();
  EXPECT_EQ(scene.At(4, 40), kArrowLeft);
  EXPECT_EQ(scene.At(148, 40), kFrameRight1) << "72 is not below 200 − 160 + 32";
  EXPECT_EQ(scene.At(72, 4), kArrowUp);
  EXPECT_EQ(scene.At(72, 84), kFrameBottom1) << "36 is not below 100 − 96 + 32";
  // Taking the contents away leaves the arrows as they were.
  window->SetContents(nullptr);
  scene.Render();
  EXPECT_EQ(scene.At(4, 40), kArrowLeft);
}

TEST(KvWindow, OpacitiesApplyToBackAndFrameOnly) {
  auto skin = TestSkin();
  auto contents = NumberedSurface(300, 100);
  Scene scene;
  auto window = std::make_unique<CKvWindow>(&scene.root);
  window->SetWindowskin(skin.get());
  window->SetWidth(160);
  window->SetHeight(96);
  window->SetContents(contents.get());
  window->SetCursorRect(NxRect{100, 40, 120, 60});
  window->SetPause(true);
  for (int i = 0; i < 8; ++i) window->Update();  // the sign fully faded in
  // The cursor is at blink 8 now; make it steady.
  window->SetActive(false);
  window->SetOpacity(128);
  scene.Render();
  const auto over_black = [](uint32_t c, uint32_t a) { return engine::NxBlendPixel(0, kBlack, c, a); };
  // The back at opacity × back_opacity / 255, the frame above it at opacity.
  EXPECT_EQ(scene.At(0, 0), over_black(kFrameTL, 128));
  const uint32_t back = over_black(kBgTopLeft, 128);
  EXPECT_EQ(scene.At(0, 30), over_black(kFrameLeft2, 128));
  EXPECT_EQ(scene.At(3, 3), engine::NxBlendPixel(0, back, kFrameTL, 128));
  // Contents, arrows and the pause sign keep their own opacities.
  EXPECT_EQ(scene.At(20, 20), contents->Row32(4)[4]);
  EXPECT_EQ(scene.At(148, 40), kArrowRight);
  EXPECT_EQ(scene.At(72, 90), kPause1) << "frame 1 at counter 8";
  // back_opacity 0 leaves only the frame; the cursor (under the contents
  // until they go) shows at contents_opacity − 96.
  window->SetOpacity(255);
  window->SetBackOpacity(0);
  window->SetContents(nullptr);
  scene.Render();
  EXPECT_EQ(scene.At(30, 30), kBlack);
  EXPECT_EQ(scene.At(8, 30), kFrameLeft2);
  EXPECT_EQ(scene.At(116, 56), over_black(kCursorTL, 255 - 96));
  EXPECT_EQ(window->opacity(), 255);
  window->SetOpacity(999);
  window->SetBackOpacity(-4);
  window->SetContentsOpacity(300);
  EXPECT_EQ(window->opacity(), 255);
  EXPECT_EQ(window->back_opacity(), 0);
  EXPECT_EQ(window->contents_opacity(), 255);
}

TEST(KvWindow, CursorBlinksInStepsOfEightWhileActive) {
  auto skin = TestSkin();
  Scene scene;
  auto window = std::make_unique<CKvWindow>(&scene.root);
  window->SetWindowskin(skin.get());
  window->SetWidth(200);
  window->SetHeight(120);
  window->SetBackOpacity(0);
  window->SetCursorRect(NxRect{10, 10, 60, 40});
  window->SetContentsOpacity(100);
  const int x = 16 + 10 + 20, y = 16 + 10 + 10;  // inside the cursor's centre
  for (int step = 0; step <= 40; ++step) {
    const int blink = step % 32;
    // Below 0 (blinks 13 to 15 here) nothing is drawn.
    const int opacity = blink < 16 ? 100 - 8 * blink : 100 + 8 * blink - 256;
    scene.Render();
    const uint32_t expected =
        opacity <= 0 ? kBlack : engine::NxBlendPixel(0, kBlack, kCursorCentre1, static_cast<uint32_t>(opacity));
    ASSERT_EQ(scene.At(x, y), expected) << "step " << step;
    window->Update();
  }
  // Inactive: blink 12 at once, and update leaves it there.
  window->SetActive(false);
  for (int i = 0; i < 5; ++i) {
    scene.Render();
    EXPECT_EQ(scene.At(x, y), engine::NxBlendPixel(0, kBlack, kCursorCentre1, 100 - 96));
    window->Update();
  }
  EXPECT_EQ(window->blink(), 12);
  window->SetActive(true);
  EXPECT_EQ(window->blink(), 12);
  window->Update();
  EXPECT_EQ(window->blink(), 13);
}

TEST(KvWindow, PauseSignFadesInAndCyclesThroughItsFrames) {
  auto skin = TestSkin();
  Scene scene;
  auto window = std::make_unique<CKvWindow>(&scene.root);
  window->SetWindowskin(skin.get());
  window->SetWidth(100);
  window->SetHeight(64);
  // The sign sits at (width / 2 − 8, height − 16), over the bottom frame.
  const int x = 100 / 2 - 8 + 3, y = 64 - 16 + 3;
  const uint32_t under = kFrameBottom1;  // (45 − 8) mod 32 < 16
  scene.Render();
  EXPECT_EQ(scene.At(x, y), under) << "hidden while pause is off";
  window->Update();
  window->Update();
  window->SetPause(true);  // the counter starts again at 0
  const uint32_t frames[4] = {kPause0, kPause1, kPause2, kPause3};
  for (uint32_t n = 0; n < 70; ++n) {
    scene.Render();
    const uint32_t opacity = n <= 7 ? 32 * n : 255;
    const uint32_t frame = frames[(n / 8) % 2 + 2 * ((n / 16) % 2)];
    ASSERT_EQ(scene.At(x, y), engine::NxBlendPixel(0, under, frame, opacity)) << "counter " << n;
    window->Update();
  }
  // Setting the same value changes nothing; a change restarts the fade.
  window->SetPause(true);
  EXPECT_EQ(window->pause_counter(), 70u);
  window->SetPause(false);
  EXPECT_EQ(window->pause_counter(), 0u);
  scene.Render();
  EXPECT_EQ(scene.At(x, y), under);
}

TEST(KvWindow, SpriteBetweenFrameAndContents) {
  // A sprite at the window's z + 1 covers the back and frame but not the
  // contents, cursor, arrows or pause sign.
  auto skin = TestSkin();
  auto contents = NumberedSurface(300, 300);
  auto white = NewSurface(640, 480);
  white->FillRect(nullptr, 0xFFFFFFFFu);
  Scene scene;
  auto window = std::make_unique<CKvWindow>(&scene.root);
  window->SetWindowskin(skin.get());
  window->SetWidth(160);
  window->SetHeight(96);
  window->SetZ(10);
  window->SetContents(contents.get());
  auto sprite = std::make_unique<CKvSprite>(&scene.root);
  sprite->SetSurface(white.get(), nullptr);
  sprite->SetZ(11);
  scene.Render();
  EXPECT_EQ(scene.At(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(scene.At(20, 20), contents->Row32(4)[4]);
  EXPECT_EQ(scene.At(148, 40), kArrowRight);
  sprite->SetZ(13);
  scene.Render();
  EXPECT_EQ(scene.At(20, 20), 0xFFFFFFFFu);
  sprite->SetZ(9);
  scene.Render();
  EXPECT_EQ(scene.At(0, 0), kFrameTL);
  EXPECT_EQ(window->back_sprite()->GetZ(), 10);
  EXPECT_EQ(window->container_sprite()->GetZ(), 12);
  window->SetZ(INT32_MAX);
  EXPECT_EQ(window->container_sprite()->GetZ(), INT32_MAX);
}

TEST(KvWindow, RebuildsItsSurfacesOnlyForSizeStretchSkinAndCursorSize) {
  auto skin = TestSkin();
  auto contents = NumberedSurface(300, 300);
  Scene scene;
  auto window = std::make_unique<CKvWindow>(&scene.root);
  window->SetWindowskin(skin.get());
  window->SetWidth(160);
  window->SetHeight(96);
  window->SetCursorRect(NxRect{0, 0, 40, 20});
  const int builds = window->surface_builds(), cursor_builds = window->cursor_builds();
  window->SetX(5);
  window->SetY(5);
  window->SetZ(3);
  window->SetOx(4);
  window->SetOy(4);
  window->SetOpacity(10);
  window->SetBackOpacity(10);
  window->SetContentsOpacity(10);
  window->SetContents(contents.get());
  window->SetActive(false);
  window->SetPause(true);
  window->SetVisible(false);
  window->SetVisible(true);
  for (int i = 0; i < 40; ++i) window->Update();
  // Only moved: a rectangle of the same size.
  window->SetCursorRect(NxRect{50, 20, 90, 40});
  EXPECT_EQ(window->surface_builds(), builds);
  EXPECT_EQ(window->cursor_builds(), cursor_builds);
  EXPECT_EQ(window->cursor_sprite()->GetX(), 66);
  EXPECT_EQ(window->cursor_sprite()->GetY(), 36);
  window->SetCursorRect(NxRect{50, 20, 91, 40});
  EXPECT_EQ(window->cursor_builds(), cursor_builds + 1);
  window->SetWidth(160);  // the same value still rebuilds
  EXPECT_EQ(window->surface_builds(), builds + 1);
  window->SetStretch(false);
  EXPECT_EQ(window->surface_builds(), builds + 2);
  window->SetWindowskin(skin.get());
  EXPECT_EQ(window->surface_builds(), builds + 3);
  EXPECT_EQ(window->cursor_builds(), cursor_builds + 2);
}

TEST(KvWindow, DrawingIntoTheSkinShowsOnlyInArrowsAndPauseUntilARebuild) {
  auto skin = TestSkin();
  auto contents = NumberedSurface(300, 300);
  Scene scene;
  auto window = std::make_unique<CKvWindow>(&scene.root);
  window->SetWindowskin(skin.get());
  window->SetWidth(160);
  window->SetHeight(96);
  window->SetContents(contents.get());
  window->SetPause(true);
  for (int i = 0; i < 8; ++i) window->Update();
  skin->FillRect(nullptr, 0xFF777777u);
  scene.Render();
  EXPECT_EQ(scene.At(0, 0), kFrameTL);
  EXPECT_EQ(scene.At(148, 40), 0xFF777777u);
  EXPECT_EQ(scene.At(72, 90), 0xFF777777u);
  window->SetHeight(96);
  scene.Render();
  EXPECT_EQ(scene.At(0, 0), 0xFF777777u);
}

TEST(KvWindow, ReleasedBitmapsStopShowing) {
  auto skin = TestSkin();
  auto contents = NumberedSurface(300, 300);
  Scene scene;
  auto window = std::make_unique<CKvWindow>(&scene.root);
  window->SetWindowskin(skin.get());
  window->SetWidth(160);
  window->SetHeight(96);
  window->SetContents(contents.get());
  window->SetPause(true);
  window->SetCursorRect(NxRect{0, 0, 20, 20});
  for (int i = 0; i < 8; ++i) window->Update();
  CKvWindow::ReleaseSurface(contents.get());
  contents.reset();
  scene.Render();
  EXPECT_EQ(window->contents(), nullptr);
  // The cursor, at blink 8 (opacity 255 − 64), over the back.
  const uint32_t cursor = engine::NxBlendPixel(0, kBgTopLeft, kCursorTL, 255 - 64);
  EXPECT_EQ(scene.At(16, 16), cursor);
  EXPECT_EQ(scene.At(148, 40), kArrowRight) << "the arrows stay until the next refresh";
  CKvWindow::ReleaseSurface(skin.get());
  skin.reset();
  scene.Render();
  // What it rendered stays; what showed the skin shows nothing.
  EXPECT_EQ(scene.At(0, 0), kFrameTL);
  EXPECT_EQ(scene.At(16, 16), cursor);
  EXPECT_EQ(scene.At(148, 40), kFrameRight1);
  EXPECT_EQ(scene.At(72, 90), kFrameBottom1);
  window->Update();
  scene.Render();
  EXPECT_EQ(scene.At(72, 90), kFrameBottom1);
}

TEST(KvWindow, FollowsItsViewportsOrigin) {
  auto skin = TestSkin();
  Scene scene;
  auto viewport = std::make_unique<CKvViewport>(&scene.root);
  viewport->SetViewRect(100, 50, 300, 200);
  auto window = std::make_unique<CKvWindow>(viewport.get());
  window->SetWindowskin(skin.get());
  window->SetWidth(64);
  window->SetHeight(64);
  window->SetX(20);
  window->SetY(10);
  scene.Render();
  EXPECT_EQ(scene.At(120, 60), kFrameTL);
  viewport->SetOrigin(-5, 8);
  scene.Render();
  EXPECT_EQ(scene.At(125, 52), kFrameTL);
  EXPECT_EQ(scene.At(124, 52), kBlack);
  // Clipped to the viewport.
  viewport->SetOrigin(30, 0);
  scene.Render();
  EXPECT_EQ(scene.At(99, 60), kBlack);
  EXPECT_EQ(scene.At(100, 60), kFrameTL);
  EXPECT_EQ(scene.At(106, 60), kFrameTop1);
  window.reset();
}

TEST(KvWindow, HiddenWindowShowsNothing) {
  auto skin = TestSkin();
  Scene scene;
  auto window = std::make_unique<CKvWindow>(&scene.root);
  window->SetWindowskin(skin.get());
  window->SetWidth(64);
  window->SetHeight(64);
  window->SetCursorRect(NxRect{0, 0, 10, 10});
  window->SetVisible(false);
  scene.Render();
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) ASSERT_EQ(scene.At(x, y), kBlack);
  }
}

TEST(KvWindow, SmallSkinsOddSizesAndHugeValuesDrawSafely) {
  // Every skin size below the full skin, every placement extreme: nothing
  // may read or write outside a surface (the sanitizer build checks), and
  // the pieces that do fit show where they belong.
  const int skins[][2] = {{1, 1}, {50, 40}, {100, 100}, {150, 70}, {191, 127}, {192, 128}};
  const int32_t sizes[][2] = {{0, 0},       {1, 1},        {3, 3},         {17, 9},     {-100, 50},
                              {64, 64},     {INT32_MAX, 4}, {4, INT32_MIN}, {70000, 70000}};
  const int32_t origins[] = {0, -1, 1, INT32_MIN, INT32_MAX, -100000};
  for (const auto& ss : skins) {
    auto skin = TestSkin(ss[0], ss[1]);
    auto contents = NumberedSurface(40, 30);
    Scene scene;
    auto window = std::make_unique<CKvWindow>(&scene.root);
    window->SetWindowskin(skin.get());
    window->SetContents(contents.get());
    window->SetPause(true);
    for (const auto& size : sizes) {
      window->SetWidth(size[0]);
      window->SetHeight(size[1]);
      for (int32_t o : origins) {
        window->SetX(o);
        window->SetY(o / 2);
        window->SetOx(o);
        window->SetOy(static_cast<int32_t>(-int64_t{o}));  // wraps at the 32-bit limit
        window->SetCursorRect(NxRect{o, 0, 30, 20});
        window->Update();
        scene.Render();
      }
    }
    window->SetX(0);
    window->SetY(0);
    window->SetOx(0);
    window->SetOy(0);
    window->SetWidth(64);
    window->SetHeight(64);
    window->SetCursorRect(NxRect{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX});
    scene.Render();
    if (ss[0] >= 144 && ss[1] >= 16) {
      EXPECT_EQ(scene.At(0, 0), kFrameTL) << ss[0] << " × " << ss[1];
    }
    if (ss[0] < 128) {
      // No frame pieces in such a skin.
      EXPECT_EQ(scene.At(0, 0), kBlack) << ss[0] << " × " << ss[1];
    }
  }
}

TEST(KvWindow, TooLargeSurfacesFallBackToNothing) {
  auto skin = TestSkin();
  Scene scene;
  auto window = std::make_unique<CKvWindow>(&scene.root);
  window->SetWindowskin(skin.get());
  window->SetWidth(1 << 16);
  window->SetHeight(1 << 16);
  ASSERT_NE(window->back_surface(), nullptr);
  EXPECT_EQ(window->back_surface()->GetWidth(), 1);
  EXPECT_EQ(window->frame_surface()->GetWidth(), 1);
  window->SetCursorRect(NxRect{0, 0, 1 << 16, 1 << 16});
  EXPECT_EQ(window->cursor_surface()->GetWidth(), 1);
  scene.Render();
  EXPECT_EQ(scene.At(0, 0), kBlack);
}

// A skin of 16 × 16 blocks, each opaque, clear, soft or of random alphas.
std::unique_ptr<CNxSurface> SoftSkin(std::mt19937& rng) {
  auto s = NewSurface(192, 128);
  for (int by = 0; by < 128; by += 16) {
    for (int bx = 0; bx < 192; bx += 16) {
      const uint32_t kind = rng() % 4;
      for (int y = by; y < by + 16; ++y) {
        for (int x = bx; x < bx + 16; ++x) {
          const uint32_t p = rng();
          uint32_t& out = s->Row32(y)[x];
          switch (kind) {
            case 0: out = p | 0xFF000000u; break;
            case 1: out = p & 0x00FFFFFFu; break;
            case 2: out = (p & 0x00FFFFFFu) | (1 + p % 254) << 24; break;
            default: out = RandomPixel(rng); break;
          }
        }
      }
    }
  }
  return s;
}

TEST(KvWindow, OverTheScreensBackgroundColourEveryFrameIsAsOverAFilledFrame) {
  // One window under the screen, which fills its strips with the background
  // colour, and its twin under a plain root over a frame filled with that
  // colour beforehand: resized, faded, moved, covered in part by another
  // sprite, the colour changed, every frame of both must be the same. The
  // last seeds put the windows in viewports (which draw nothing themselves).
  platform::SetHeadless(true);
  for (uint32_t seed = 1; seed <= 5; ++seed) {
    const bool in_viewport = seed >= 4;
    std::mt19937 rng(seed);
    auto skin = SoftSkin(rng);
    auto contents = RandomSurface(400, 300, rng);
    auto picture = RandomSurface(120, 90, rng);
    auto platform_window = platform::Window::Create("window test", kW, kH);
    engine::CNxScreen screen;
    ASSERT_TRUE(screen.Attach(platform_window.get()));
    screen.EnableTracking(false);
    auto frame = NewSurface(kW, kH);
    engine::NxPaintTarget* dc = frame->GetDC();
    Scene plain;
    CKvWindow* windows[2];
    engine::CNxSurfaceSprite* others[2];
    std::unique_ptr<CKvViewport> viewports[2];
    if (in_viewport) {
      viewports[0] = std::make_unique<CKvViewport>(&screen);
      viewports[1] = std::make_unique<CKvViewport>(&plain.root);
      for (auto& v : viewports) v->SetViewRect(8, 4, 620, 470);
    }
    auto fast = std::make_unique<CKvWindow>(in_viewport ? viewports[0].get() : static_cast<CNxSprite*>(&screen));
    auto slow = std::make_unique<CKvWindow>(in_viewport ? viewports[1].get() : &plain.root);
    windows[0] = fast.get();
    windows[1] = slow.get();
    // Another picture, below the windows or above them.
    others[0] = new engine::CNxSurfaceSprite(&screen);
    others[1] = new engine::CNxSurfaceSprite(&plain.root);
    engine::NxBlt blt;
    blt.flags = engine::NXBLT_SRCALPHA;
    for (auto* o : others) {
      o->SetSurface(picture.get(), nullptr);
      o->SetBlt(&blt, true);
      o->SetVisible(false);
    }
    for (CKvWindow* w : windows) {
      w->SetWindowskin(skin.get());
      w->SetContents(contents.get());
      w->SetX(13);
      w->SetY(101);
      w->SetWidth(500);
      w->SetHeight(200);
      w->SetCursorRect(NxRect{10, 20, 110, 52});
    }
    uint32_t background = 0xFF000000u | (rng() & 0xFFFFFFu);
    for (int step = 0; step < 40; ++step) {
      const uint32_t change = rng() % 10;
      const int32_t value = static_cast<int32_t>(rng() % 700) - 30;
      const bool other_visible = rng() % 4 == 0;
      const int other_z = rng() % 2 ? -5 : 5;
      const int other_x = static_cast<int>(rng() % 600), other_y = static_cast<int>(rng() % 440);
      if (change == 0) background = (rng() % 3 ? 0xFF000000u : (1 + rng() % 255) << 24) | (rng() & 0xFFFFFFu);
      for (int i = 0; i < 2; ++i) {
        CKvWindow* w = windows[i];
        switch (change) {
          case 1: w->SetOpacity(value % 256); break;
          case 2: w->SetBackOpacity(value % 256); break;
          case 3: w->SetWidth(value % 641); break;
          case 4: w->SetHeight(value % 481); break;
          case 5: w->SetX(value - 100); w->SetY(value / 2 - 60); break;
          case 6: w->SetStretch(value % 2 == 0); break;
          case 7: w->SetOx(value % 50); break;
          default: break;
        }
        w->Update();
        others[i]->SetVisible(other_visible);
        others[i]->SetZ(other_z);
        others[i]->SetPos(other_x, other_y);
      }
      screen.SetBackgroundColor(background);
      // Drawn twice as a game would, frame after frame: the ready-made
      // back is made on the second frame with the same look.
      for (int again = 0; again < 2; ++again) {
        ASSERT_TRUE(screen.Present(dc, true, false));
        plain.target->FillRect(nullptr, background);
        for (int y = 0; y < kH; y += 8) {
          const NxRect strip{0, y, kW, y + 8};
          plain.root.RenderTree(plain.target.get(), 0, y, &strip);
        }
        ASSERT_EQ(Diff(*frame, *plain.target), "") << "seed " << seed << " step " << step << " again " << again;
      }
    }
    EXPECT_GT(fast->flat_back_draws(), 0) << "seed " << seed;
    EXPECT_EQ(slow->flat_back_draws(), 0);
    fast.reset();
    slow.reset();
    for (auto& v : viewports) v.reset();
    frame->ReleaseDC();
    screen.Detach();
  }
}

TEST(KvWindow, NewWindowShowsNothingAndJoinsTheList) {
  Scene scene;
  const size_t before = CKvWindow::Live().size();
  {
    auto window = std::make_unique<CKvWindow>(&scene.root);
    EXPECT_EQ(CKvWindow::Live().size(), before + 1);
    EXPECT_EQ(window->width(), 0);
    EXPECT_TRUE(window->stretch());
    EXPECT_TRUE(window->active());
    EXPECT_FALSE(window->pause());
    EXPECT_EQ(window->back_surface()->GetWidth(), 1);
    scene.Render();
    for (int y = 0; y < 40; ++y) {
      for (int x = 0; x < 40; ++x) ASSERT_EQ(scene.At(x, y), kBlack);
    }
  }
  EXPECT_EQ(CKvWindow::Live().size(), before);
  EXPECT_TRUE(scene.root.GetChildren().empty());
}

}  // namespace
}  // namespace marl::graphics::test
