// Screen window tests on a headless platform window: attaching, the strip
// surface, painting strip by strip into one frame that reaches the window
// once, golden frames of a small scene, the hidden-state and background
// colours, client resizing and the display mode.
#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/nx_screen.h"
#include "engine_test_util.h"
#include "platform/window.h"

namespace marl::engine::test {
namespace {

// Headless mode is set before Create so the window never needs a display. The 640 × 480 size is
// what the rectangle sizes and the 60 strips of 8 rows in the tests below rely on.
std::unique_ptr<platform::Window> HeadlessWindow() {
  platform::SetHeadless(true);
  return platform::Window::Create("test", 640, 480);
}

// A screen that counts the rectangles it paints.
class CountingScreen : public CNxScreen {
 public:
  // Records the rectangle first, then forwards to the base so the frame is still painted.
  bool DrawRect(const NxRect& rect, NxPaintContext* context) override {
    rects.push_back(rect);
    return CNxScreen::DrawRect(rect, context);
  }
  std::vector<NxRect> rects;
};

class FillSprite : public CNxSprite {
 public:
  // SetRect gives only the size; callers that want another place call SetPos.
  FillSprite(CNxSprite* parent, uint32_t color, NxRect rect) : CNxSprite(parent), color_(color) {
    SetRect(&rect);
  }
  // The whole asked-for rectangle is filled, so whatever lies under it is replaced, not blended.
  bool Draw(CNxSurface* target, const NxRect& rect) override {
    target->FillRect(&rect, color_);
    return true;
  }

 private:
  uint32_t color_;
};

// Reads the screen's frame buffer rather than the window, so results do not depend on the headless
// window keeping pixels.
uint32_t FramePx(CNxWindow& w, int x, int y) { return w.GetFrameBuffer()->Row32(y)[x]; }

TEST(ScreenWindow, AttachTwiceFailsAndKeepsTheFirstBinding) {
  auto first = HeadlessWindow();
  auto second = HeadlessWindow();
  CNxScreen screen;
  EXPECT_TRUE(screen.Attach(first.get()));
  // The failed Attach leaves the first window bound and the rectangle still 640 × 480. A second
  // Detach has nothing left to return.
  EXPECT_FALSE(screen.Attach(second.get()));
  EXPECT_EQ(screen.GetWindow(), first.get());
  EXPECT_EQ(screen.GetRect().right, 640);
  EXPECT_EQ(screen.GetRect().bottom, 480);
  EXPECT_EQ(screen.Detach(), first.get());
  EXPECT_EQ(screen.Detach(), nullptr);
}

TEST(ScreenWindow, StripSurfaceFollowsTheCells) {
  auto window = HeadlessWindow();
  CNxScreen screen;
  ASSERT_TRUE(screen.Attach(window.get()));
  struct Case {
    int cw, ch, w, h;
  };
  // The strip is as many whole cells as fit in 640 pixels and one cell high: 48 gives 13 × 48 =
  // 624, and 100 gives 600. Repeating 32 × 8 after 48 × 16 shows the strip shrinks back as well as
  // grows.
  const Case cases[] = {{32, 8, 640, 8}, {48, 16, 624, 16}, {32, 8, 640, 8}, {100, 4, 600, 4}, {1, 1, 640, 1}};
  for (const Case& c : cases) {
    screen.SetCellSize(c.cw, c.ch);
    ASSERT_NE(screen.GetStripSurface(), nullptr);
    EXPECT_EQ(screen.GetStripSurface()->GetWidth(), c.w) << c.cw;
    EXPECT_EQ(screen.GetStripSurface()->GetHeight(), c.h) << c.ch;
  }
}

TEST(ScreenWindow, WithoutTrackingAFrameIsPaintedInStripsAndShownOnce) {
  auto window = HeadlessWindow();
  CountingScreen screen;
  ASSERT_TRUE(screen.Attach(window.get()));
  screen.EnableTracking(false);
  const int before = window->presents();
  // With tracking off the whole frame goes out as 480 / 8 = 60 strips of 640 × 8, and the window
  // is presented once for the frame, not once per strip.
  EXPECT_TRUE(screen.Present(nullptr, true, true));
  EXPECT_EQ(screen.rects.size(), 60u);
  for (const NxRect& r : screen.rects) {
    EXPECT_EQ(r.right - r.left, 640);
    EXPECT_EQ(r.bottom - r.top, 8);
  }
  EXPECT_EQ(window->presents(), before + 1);
}

TEST(ScreenWindow, ClientOf800By600PaintsSeventyFiveRowsInTwoPieces) {
  auto window = HeadlessWindow();
  CountingScreen screen;
  ASSERT_TRUE(screen.Attach(window.get()));
  screen.EnableTracking(false);
  // Each of the 600 / 8 = 75 rows of strips is wider than the 640-pixel strip surface, so it is
  // painted as a 640 piece then a 160 piece, alternating, for 150 rectangles. The frame buffer
  // follows the new width.
  screen.OnClientSize(800, 600);
  EXPECT_EQ(screen.GetRect().right, 800);
  EXPECT_EQ(screen.GetRect().bottom, 600);
  screen.Present(nullptr, true, false);
  ASSERT_EQ(screen.rects.size(), 150u);
  for (size_t i = 0; i < screen.rects.size(); ++i) {
    EXPECT_EQ(screen.rects[i].right - screen.rects[i].left, i % 2 == 0 ? 640 : 160);
  }
  EXPECT_EQ(screen.GetFrameBuffer()->GetWidth(), 800);
}

TEST(ScreenWindow, GoldenFrameOfASmallScene) {
  auto window = HeadlessWindow();
  CNxScreen screen;
  ASSERT_TRUE(screen.Attach(window.get()));
  screen.EnableTracking(false);
  screen.SetBackgroundColor(0xFF102030u);
  // A picture drawn at half opacity over a solid box that crosses a strip
  // boundary (rows 6..11) and the right edge of the screen.
  auto picture = MakeSurface(10, 10);
  picture->FillRect(nullptr, 0xFFF0E0D0u);
  // This sprite is never moved, so it stays at the origin.
  new FillSprite(&screen, 0xFF0000FFu, {0, 0, 40, 6});
  auto* box = new FillSprite(&screen, 0xFF00FF00u, {0, 0, 40, 6});
  // The box covers x 620..659 and rows 6..11, so it is cut at the right edge (x 639) and spans the
  // strip boundary between rows 7 and 8.
  box->SetPos(620, 6);
  auto* s = new CNxSurfaceSprite(&screen);
  s->SetSurface(picture.get(), nullptr);
  // The 10 × 10 picture covers x 625..634 and rows 4..13, partly over the box and partly over the
  // background.
  s->SetPos(625, 4);
  NxBlt blt;
  blt.flags = NXBLT_OPACITY;
  blt.opacity = 127;
  s->SetBlt(&blt, true);
  ASSERT_TRUE(screen.Present(nullptr, true, false));
  // mix(d, s, 128) = d + floor((s - d) × 128 / 256)
  auto half = [](uint32_t d, uint32_t src) {
    uint32_t out = 0xFF000000u;
    for (int shift : {0, 8, 16}) {
      const int dc = static_cast<int>((d >> shift) & 0xFF);
      const int sc = static_cast<int>((src >> shift) & 0xFF);
      const int diff = (sc - dc) * 128;
      // Negative differences round toward minus infinity. For a green channel of 255 under 224,
      // diff = -31 × 128 = -3968, giving -(4223 / 256) = -16 and a result of 239.
      const int v = dc + (diff >= 0 ? diff / 256 : -((-diff + 255) / 256));
      out |= static_cast<uint32_t>(v) << shift;
    }
    return out;
  };
  struct Expect {
    int x, y;
    uint32_t color;
  };
  // The picks probe each edge. (624, 8) is box left of the picture, (634, 13) is picture below the
  // box, and (635, 13) and (630, 14) lie just past the picture.
  const Expect expects[] = {
      {0, 0, 0xFF0000FFu},           {39, 5, 0xFF0000FFu}, {40, 0, 0xFF102030u},
      {620, 6, 0xFF00FF00u},         {639, 11, 0xFF00FF00u}, {620, 12, 0xFF102030u},
      {625, 4, half(0xFF102030u, 0xFFF0E0D0u)}, {630, 8, half(0xFF00FF00u, 0xFFF0E0D0u)},
      {634, 13, half(0xFF102030u, 0xFFF0E0D0u)}, {635, 13, 0xFF102030u}, {624, 8, 0xFF00FF00u},
      {630, 14, 0xFF102030u},
      {320, 240, 0xFF102030u},
  };
  for (const Expect& e : expects) EXPECT_EQ(FramePx(screen, e.x, e.y), e.color) << e.x << "," << e.y;
}

TEST(ScreenWindow, HiddenRootPaintsBlackWhateverTheBackground) {
  auto window = HeadlessWindow();
  CNxScreen screen;
  ASSERT_TRUE(screen.Attach(window.get()));
  screen.EnableTracking(false);
  screen.SetBackgroundColor(0xFFFFFFFFu);
  new FillSprite(&screen, 0xFFFF0000u, {0, 0, 10, 10});
  // Once the root is hidden, both the sprite area and the white background come out as
  // kHiddenColor; showing it again restores both.
  screen.SetVisible(false);
  screen.Present(nullptr, true, false);
  EXPECT_EQ(FramePx(screen, 5, 5), CNxWindow::kHiddenColor);
  EXPECT_EQ(FramePx(screen, 300, 300), CNxWindow::kHiddenColor);
  screen.SetVisible(true);
  screen.Present(nullptr, true, false);
  EXPECT_EQ(FramePx(screen, 5, 5), 0xFFFF0000u);
  EXPECT_EQ(FramePx(screen, 300, 300), 0xFFFFFFFFu);
}

TEST(ScreenWindow, TransparentBackgroundLeavesTheStripsPreviousContents) {
  auto window = HeadlessWindow();
  CNxScreen screen;
  ASSERT_TRUE(screen.Attach(window.get()));
  screen.EnableTracking(false);
  // SetBackgroundColor returns the colour it replaces, here the initial kSystemWindowColor. A
  // background with zero alpha is not filled.
  EXPECT_EQ(screen.SetBackgroundColor(0x00000000u), CNxWindow::kSystemWindowColor);
  // Prefilling the strip surface makes a skipped fill visible: every strip of the frame reuses
  // this surface.
  screen.GetStripSurface()->FillRect(nullptr, 0xFF445566u);
  screen.Present(nullptr, true, false);
  // Every strip of the frame shows what the strip held before.
  EXPECT_EQ(FramePx(screen, 0, 0), 0xFF445566u);
  EXPECT_EQ(FramePx(screen, 639, 479), 0xFF445566u);
}

TEST(ScreenWindow, PresentIntoAGivenTargetLeavesTheWindowAlone) {
  auto window = HeadlessWindow();
  CNxScreen screen;
  ASSERT_TRUE(screen.Attach(window.get()));
  screen.EnableTracking(false);
  screen.SetBackgroundColor(0xFF0A0B0Cu);
  auto capture = MakeSurface(640, 480);
  const int before = window->presents();
  NxPaintTarget* dc = capture->GetDC();
  ASSERT_NE(dc, nullptr);
  // GetDC and ReleaseDC bracket the Present. Painting into a given target leaves the window's
  // present count unchanged.
  EXPECT_TRUE(screen.Present(dc, true, false));
  capture->ReleaseDC();
  EXPECT_EQ(window->presents(), before);
  EXPECT_EQ(Px(*capture, 0, 0), 0xFF0A0B0Cu);
  EXPECT_EQ(Px(*capture, 639, 479), 0xFF0A0B0Cu);
}

TEST(ScreenWindow, PresentWithoutWindowOrTargetFails) {
  CNxScreen screen;
  EXPECT_FALSE(screen.Present(nullptr, true, false));
}

TEST(ScreenWindow, TrackingRepaintsOnlyWhatChanged) {
  auto window = HeadlessWindow();
  CountingScreen screen;
  ASSERT_TRUE(screen.Attach(window.get()));
  screen.SetCellSize(32, 8);
  screen.SetBackgroundColor(0xFF000000u);
  auto* box = new FillSprite(&screen, 0xFFFFFFFFu, {0, 0, 16, 16});
  // The first Present paints everything. The second, with nothing changed, paints no rectangle and
  // does not present the window.
  screen.Present(nullptr, false, false);
  screen.rects.clear();
  const int before = window->presents();
  screen.Present(nullptr, false, false);
  EXPECT_TRUE(screen.rects.empty());
  EXPECT_EQ(window->presents(), before);
  box->SetPos(64, 64);
  screen.Present(nullptr, false, false);
  long area = 0;
  for (const NxRect& r : screen.rects) area += static_cast<long>(r.right - r.left) * (r.bottom - r.top);
  // With 32 × 8 cells, the old 16 × 16 box at (0, 0) dirties column 0, rows 0 and 1 (32 × 16). The
  // new one at (64, 64) dirties column 2, rows 8 and 9 (32 × 16), for 1024 pixels in all.
  EXPECT_EQ(area, 32L * 16 + 32L * 16);
  EXPECT_EQ(FramePx(screen, 0, 0), 0xFF000000u);
  EXPECT_EQ(FramePx(screen, 64, 64), 0xFFFFFFFFu);
}

// The update region rounds its cells up to powers of two, so with cells
// that are not powers of two its rectangles can be larger than the strip
// (a 40 x 10 cell makes 64 x 16 cells against a 640 x 10 strip, a 48 x 16
// cell 64-pixel columns against a 624-pixel strip). Every pixel of the frame
// is painted all the same, with tracking on and off, whole or in part.
TEST(ScreenWindow, CellsThatAreNotPowersOfTwoLeaveNoPixelUnpainted) {
  struct Case {
    int cw, ch;
    bool tracking;
  };
  const Case cases[] = {{40, 10, true},  {48, 16, true},  {100, 4, true}, {3, 3, true},
                        {40, 10, false}, {48, 16, false}, {33, 7, false}};
  for (const Case& c : cases) {
    // Each case builds a fresh window and screen so no state carries between cell sizes.
    auto window = HeadlessWindow();
    CNxScreen screen;
    ASSERT_TRUE(screen.Attach(window.get()));
    screen.SetCellSize(c.cw, c.ch);
    screen.EnableTracking(c.tracking);
    screen.SetBackgroundColor(0xFF102030u);
    auto* box = new FillSprite(&screen, 0xFF00FF00u, {0, 0, 50, 30});
    box->SetPos(100, 100);
    ASSERT_TRUE(screen.Present(nullptr, true, false));
    // Moving the box repaints only the changed cells with tracking on.
    box->SetPos(595, 13);
    ASSERT_TRUE(screen.Present(nullptr, !c.tracking, false));
    int wrong = 0, firstX = -1, firstY = -1;
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        // The box reaches x 644, past the 640-pixel frame; the scan only covers the frame, so the
        // part beyond the edge is never checked.
        const bool inBox = x >= 595 && x < 645 && y >= 13 && y < 43;
        // The post-increment test records the coordinates of only the first wrong pixel while
        // still counting all of them.
        if (FramePx(screen, x, y) != (inBox ? 0xFF00FF00u : 0xFF102030u) && wrong++ == 0) {
          firstX = x;
          firstY = y;
        }
      }
    }
    EXPECT_EQ(wrong, 0) << "cells " << c.cw << " x " << c.ch << (c.tracking ? " tracked" : "")
                        << ", first at " << firstX << "," << firstY;
  }
}

TEST(ScreenWindow, RootCannotBeReparented) {
  CNxScreen screen;
  CNxSprite other(nullptr);
  // The root refuses a parent: SetParent returns nullptr and GetParent stays null.
  EXPECT_EQ(screen.SetParent(&other), nullptr);
  EXPECT_EQ(screen.GetParent(), nullptr);
}

TEST(ScreenMode, SetModeTwiceSucceedsAndFullScreenSwitchesTheWindow) {
  auto window = HeadlessWindow();
  CNxScreen screen;
  // Without an attached window, SetMode fails even for a supported size.
  EXPECT_FALSE(screen.SetMode(640, 480, true));  // no window to show it
  ASSERT_TRUE(screen.Attach(window.get()));
  EXPECT_TRUE(screen.SetMode(640, 480, false));
  EXPECT_TRUE(screen.IsModeSet());
  EXPECT_TRUE(screen.SetMode(640, 480, false));
  EXPECT_FALSE(window->IsFullscreen());
  EXPECT_TRUE(screen.SetFullScreen(true));
  EXPECT_TRUE(screen.IsFullScreen());
  EXPECT_TRUE(window->IsFullscreen());
  EXPECT_TRUE(screen.SetFullScreen(false));
  EXPECT_FALSE(window->IsFullscreen());
  // A new mode resizes both the screen rectangle and the frame buffer.
  EXPECT_TRUE(screen.SetMode(320, 240, false));
  EXPECT_EQ(screen.GetRect().right, 320);
  EXPECT_EQ(screen.GetFrameBuffer()->GetHeight(), 240);
  EXPECT_TRUE(screen.SetFullScreen(true));
  // Detaching while full screen returns the window to windowed mode and clears the screen's own
  // full-screen state.
  screen.Detach();
  EXPECT_FALSE(window->IsFullscreen());
  EXPECT_FALSE(screen.IsFullScreen());
}

// Notes the render pass of every draw.
class PassSprite : public CNxSprite {
 public:
  PassSprite(CNxSprite* parent, NxRect rect) : CNxSprite(parent) { SetRect(&rect); }
  // GetRenderPass reports whether a pass is under way and writes its id; both are recorded for
  // each draw.
  bool Draw(CNxSurface*, const NxRect&) override {
    uint64_t pass = 0;
    under_way.push_back(GetRenderPass(&pass));
    passes.push_back(pass);
    return true;
  }
  std::vector<bool> under_way;
  std::vector<uint64_t> passes;
};

TEST(ScreenWindow, AFramePaintedInStripsIsOneRenderPass) {
  auto window = HeadlessWindow();
  CNxScreen screen;
  ASSERT_TRUE(screen.Attach(window.get()));
  auto* sprite = new PassSprite(&screen, {0, 0, 640, 480});
  ASSERT_TRUE(screen.Present(nullptr, true, false));
  // A full-screen sprite is drawn once per strip, so a single Present yields several draws. All of
  // them must report the same pass id.
  ASSERT_GT(sprite->passes.size(), 1u) << "drawn strip by strip";
  for (size_t i = 0; i < sprite->passes.size(); ++i) {
    EXPECT_TRUE(sprite->under_way[i]);
    EXPECT_EQ(sprite->passes[i], sprite->passes[0]);
  }
  const uint64_t first = sprite->passes[0];
  sprite->passes.clear();
  sprite->under_way.clear();
  ASSERT_TRUE(screen.Present(nullptr, true, false));
  ASSERT_FALSE(sprite->passes.empty());
  EXPECT_NE(sprite->passes[0], first);
  const uint64_t second = sprite->passes[0];

  // A RenderTree of its own, of the screen or of the sprite alone, is a
  // pass of its own; a draw outside any pass is under none.
  auto target = std::make_unique<CNxSurface>(32);
  // A RenderTree into this surface runs outside Present.
  target->Create(640, -480);
  sprite->passes.clear();
  sprite->under_way.clear();
  screen.RenderTree(target.get(), 0, 0, nullptr);
  sprite->RenderTree(target.get(), 0, 0, nullptr);
  const NxRect all{0, 0, 640, 480};
  sprite->Draw(target.get(), all);
  ASSERT_EQ(sprite->passes.size(), 3u);
  EXPECT_TRUE(sprite->under_way[0]);
  EXPECT_TRUE(sprite->under_way[1]);
  // The third draw is a direct call outside any RenderTree, so no pass is under way. Its id is not
  // compared.
  EXPECT_FALSE(sprite->under_way[2]);
  EXPECT_NE(sprite->passes[0], second);
  EXPECT_NE(sprite->passes[1], sprite->passes[0]);
  EXPECT_NE(sprite->passes[1], second);
  screen.Detach();
}

// A sprite that asks whether its area holds only the background colour and
// then, by its kind, draws nothing, writes its own colour into the pixels
// directly (taking over the area as a ready-made picture would), or blends
// a picture through a drawing call.
class ProbeSprite : public CNxSprite {
 public:
  enum Kind { kNothing, kCover, kBlend };
  ProbeSprite(CNxSprite* parent, Kind kind, NxRect rect, uint32_t color = 0)
      : CNxSprite(parent), kind_(kind), color_(color) {
    // Shown where the rect says.
    SetRect(&rect);
    SetPos(rect.left, rect.top);
    picture_->FillRect(nullptr, 0xFFF0E0D0u);
  }
  bool Draw(CNxSurface* target, const NxRect& rect) override {
    uint32_t c = 0;
    // IsSolidArea reports whether the target area is known to hold one colour, and which. The
    // colour or 0 is recorded for each draw, one per strip the sprite meets.
    const bool solid = target->IsSolidArea(rect, &c);
    seen.push_back(solid ? c : 0);
    if (kind_ == kCover) {
      if (solid) {
        // When the area is solid, CoverSolidArea is called before the direct writes; otherwise
        // ForgetSolidArea.
        target->CoverSolidArea(rect);
      } else {
        target->ForgetSolidArea();
      }
      for (int y = rect.top; y < rect.bottom; ++y) {
        for (int x = rect.left; x < rect.right; ++x) {
          // The rect is offset by the target's origin to reach the pixel in the surface's rows.
          target->Row32(y + target->GetOriginY())[x + target->GetOriginX()] = color_;
        }
      }
    } else if (kind_ == kBlend) {
      NxBlt b;
      b.flags = NXBLT_OPACITY;
      b.opacity = 128;
      target->Blt(&rect, picture_.get(), &rect, &b);
    }
    return true;
  }
  // Returning true makes this sprite ask for the solid-area colour in Draw.
  bool UsesSolidArea() const override { return true; }
  std::vector<uint32_t> seen;  // per draw: the colour known below, 0 if none

 private:
  Kind kind_;
  uint32_t color_;
  // Default member initializers run before the constructor body, so picture_ already exists when
  // the constructor fills it.
  std::unique_ptr<CNxSurface> picture_ = MakeSurface(640, 480);
};

TEST(ScreenWindow, BackgroundFillIsKnownToTheFirstSpriteAndDoneUnlessCovered) {
  constexpr uint32_t kBg = 0xFF203040u;
  // mix(bg, picture, F(128)) per channel, alpha of the background kept.
  const auto half = [](uint32_t d, uint32_t s) {
    uint32_t out = d & 0xFF000000u;
    for (int shift : {0, 8, 16}) {
      const int dc = static_cast<int>((d >> shift) & 0xFF), sc = static_cast<int>((s >> shift) & 0xFF);
      const int diff = (sc - dc) * 129;
      out |= static_cast<uint32_t>(dc + (diff >= 0 ? diff / 256 : -((-diff + 255) / 256))) << shift;
    }
    return out;
  };
  struct Case {
    const char* name;
    std::vector<std::pair<ProbeSprite::Kind, NxRect>> sprites;
    // Expected pixels: (x, y, colour); kOwn stands for the sprite's colour.
    std::vector<std::tuple<int, int, uint32_t>> pixels;
    // Per sprite: whether it learns the background colour (while nothing
    // was drawn before it).
    std::vector<bool> sees_background;
  };
  constexpr uint32_t kOwn = 0xFF0000FFu;
  const uint32_t blended = half(kBg, 0xFFF0E0D0u);
  // A sprite drawn after a blend learns no colour, and neither does one after a covering sprite. A
  // sprite that drew nothing leaves the colour known to the next one. Where a cover is partial
  // (100 × 13 crosses the row-8 strip boundary), the rest still gets the background, not the
  // prefilled colour.
  const std::vector<Case> cases = {
      {"no sprite", {}, {{0, 0, kBg}, {639, 479, kBg}}, {}},
      {"a sprite that draws nothing", {{ProbeSprite::kNothing, {0, 0, 100, 100}}}, {{5, 5, kBg}, {639, 479, kBg}}, {true}},
      {"a part covered", {{ProbeSprite::kCover, {0, 0, 100, 13}}}, {{5, 5, kOwn}, {99, 12, kOwn}, {100, 5, kBg}, {5, 13, kBg}, {639, 479, kBg}}, {true}},
      {"everything covered", {{ProbeSprite::kCover, {0, 0, 640, 480}}}, {{0, 0, kOwn}, {639, 479, kOwn}}, {true}},
      {"a drawing call", {{ProbeSprite::kBlend, {0, 0, 640, 100}}}, {{7, 9, blended}, {7, 100, kBg}}, {true}},
      {"covered after a sprite that drew nothing", {{ProbeSprite::kNothing, {0, 0, 640, 480}}, {ProbeSprite::kCover, {0, 0, 640, 480}}}, {{3, 3, kOwn}, {639, 479, kOwn}}, {true, true}},
      {"blended, then covered in part", {{ProbeSprite::kBlend, {0, 0, 640, 480}}, {ProbeSprite::kCover, {20, 20, 30, 30}}}, {{25, 25, kOwn}, {35, 25, blended}}, {true, false}},
      {"covered, then blended", {{ProbeSprite::kCover, {0, 0, 640, 480}}, {ProbeSprite::kBlend, {0, 0, 640, 480}}}, {{25, 25, half(kOwn, 0xFFF0E0D0u)}}, {true, false}},
  };
  for (const Case& c : cases) {
    auto window = HeadlessWindow();
    CNxScreen screen;
    ASSERT_TRUE(screen.Attach(window.get()));
    screen.EnableTracking(false);
    screen.SetBackgroundColor(kBg);
    // What a fill left out would leave behind.
    screen.GetStripSurface()->FillRect(nullptr, 0xFF445566u);
    std::vector<ProbeSprite*> sprites;
    for (const auto& [kind, rect] : c.sprites) sprites.push_back(new ProbeSprite(&screen, kind, rect, kOwn));
    ASSERT_TRUE(screen.Present(nullptr, true, false)) << c.name;
    for (const auto& [x, y, color] : c.pixels) {
      EXPECT_EQ(FramePx(screen, x, y), color) << c.name << " at " << x << ", " << y;
    }
    for (size_t i = 0; i < sprites.size(); ++i) {
      ASSERT_FALSE(sprites[i]->seen.empty());
      for (uint32_t seen : sprites[i]->seen) {
        EXPECT_EQ(seen, c.sees_background[i] ? kBg : 0u) << c.name << " sprite " << i;
      }
    }
    screen.Detach();
  }
}

// A node that draws nothing itself, open to what lies below or not.
class GroupSprite : public CNxSprite {
 public:
  // The group spans the whole 640 × 480 screen, so it takes part in every strip.
  GroupSprite(CNxSprite* parent, bool open) : CNxSprite(parent), open_(open) {
    const NxRect r{0, 0, 640, 480};
    SetRect(&r);
  }
  bool UsesSolidArea() const override { return open_; }

 private:
  bool open_;
};

TEST(ScreenWindow, TheBackgroundColourIsKnownInsideGroupsThatDrawNothingAndAskForIt) {
  constexpr uint32_t kBg = 0xFF506070u, kOwn = 0xFF00FF00u;
  for (bool open : {true, false}) {
    auto window = HeadlessWindow();
    CNxScreen screen;
    ASSERT_TRUE(screen.Attach(window.get()));
    screen.EnableTracking(false);
    screen.SetBackgroundColor(kBg);
    auto* group = new GroupSprite(&screen, open);
    // The inner sprite covers rows 0..299. With 8-row strips, strip 37 holds rows 296..303, so
    // strips 0..37 meet it.
    auto* inner = new ProbeSprite(group, ProbeSprite::kCover, {0, 0, 640, 300}, kOwn);
    // A sibling after the group learns the colour only where nothing was
    // drawn before it.
    auto* after = new ProbeSprite(&screen, ProbeSprite::kNothing, {0, 0, 640, 480});
    ASSERT_TRUE(screen.Present(nullptr, true, false));
    ASSERT_FALSE(inner->seen.empty());
    for (uint32_t seen : inner->seen) EXPECT_EQ(seen, open ? kBg : 0u) << open;
    // Strips 0..37 meet the inner sprite, 38..59 do not.
    ASSERT_EQ(after->seen.size(), 60u);
    for (size_t strip = 0; strip < 60; ++strip) {
      // The closed group stops the later sibling learning the colour in every strip. The open one
      // lets it learn the colour where the inner sprite drew nothing.
      EXPECT_EQ(after->seen[strip], open && strip >= 38 ? kBg : 0u) << open << " strip " << strip;
    }
    EXPECT_EQ(FramePx(screen, 10, 10), kOwn);
    EXPECT_EQ(FramePx(screen, 639, 299), kOwn);
    EXPECT_EQ(FramePx(screen, 10, 300), kBg);
    EXPECT_EQ(FramePx(screen, 639, 479), kBg);
    screen.Detach();
  }
}

TEST(ScreenWindow, NoColourIsKnownWithoutAFillOrOnAHiddenScreen) {
  auto window = HeadlessWindow();
  CNxScreen screen;
  ASSERT_TRUE(screen.Attach(window.get()));
  screen.EnableTracking(false);
  auto* probe = new ProbeSprite(&screen, ProbeSprite::kNothing, {0, 0, 640, 480});
  // A background with zero alpha is not filled, so no colour is known and the strip keeps its
  // prefilled pixels.
  screen.SetBackgroundColor(0x00112233u);
  screen.GetStripSurface()->FillRect(nullptr, 0xFF445566u);
  ASSERT_TRUE(screen.Present(nullptr, true, false));
  ASSERT_FALSE(probe->seen.empty());
  for (uint32_t seen : probe->seen) EXPECT_EQ(seen, 0u);
  EXPECT_EQ(FramePx(screen, 320, 240), 0xFF445566u);
  probe->seen.clear();
  screen.SetBackgroundColor(0xFF112233u);
  screen.SetVisible(false);
  ASSERT_TRUE(screen.Present(nullptr, true, false));
  // On a hidden screen no sprite is drawn at all, and the frame shows kHiddenColor.
  EXPECT_TRUE(probe->seen.empty());
  EXPECT_EQ(FramePx(screen, 320, 240), CNxWindow::kHiddenColor);
  // A render of the screen into a target of another depth fills at once.
  screen.SetVisible(true);
  auto eight = MakeSurface(640, 480, 8);
  probe->seen.clear();
  screen.RenderTree(eight.get(), 0, 0, nullptr);
  for (uint32_t seen : probe->seen) EXPECT_EQ(seen, 0u);
  // The 8-bit target receives the fill directly and the probe learns no colour. The pixel holds
  // the low byte of the background colour.
  EXPECT_EQ(eight->Row(100)[100], 0x33);
  screen.Detach();
}

}  // namespace
}  // namespace marl::engine::test
