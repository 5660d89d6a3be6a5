// A whole frame presented by the screen is worked out once and painted strip
// by strip from that plan, with the sprites' transfers set up ahead. It must
// equal the tree walked strip by strip: random scenes of sprites (turned,
// zoomed, mirrored, bushed, toned, grayed, coloured, flashing, translucent,
// blended, cut from outside their bitmap, hidden) in viewports (toned,
// coloured, flashing, hidden by a flash, scrolled) over a plane, at every
// vector level.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/nx_kernels.h"
#include "engine/nx_screen.h"
#include "engine/nx_surface.h"
#include "graphics/kv_plane.h"
#include "graphics/kv_sprite.h"
#include "graphics/kv_viewport.h"
#include "platform/window.h"

namespace marl::graphics {
namespace {

using engine::CNxSurface;
using engine::NxRect;
using engine::NxDrawLocal::NxSimdLevel;

constexpr int kW = 640, kH = 480;

// Returns a w × h 32-bit surface of random pixels. Create is handed the height negated half the
// time, so both forms are covered, while rows are still filled through Row32 for y in 0..h−1.
std::unique_ptr<CNxSurface> Picture(std::mt19937& rng, int w, int h) {
  auto s = std::make_unique<CNxSurface>(32);
  EXPECT_TRUE(s->Create(w, rng() % 2 ? h : -h));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Kind 0 gives alpha 0, kind 1 alpha 255 and kind 2 any alpha, so about a third of the
      // pixels are fully transparent and a third are opaque.
      const uint32_t kind = rng() % 3;
      const uint32_t alpha = kind == 0 ? 0 : kind == 1 ? 255 : rng() % 256;
      s->Row32(y)[x] = (alpha << 24) | (rng() & 0xFFFFFFu);
    }
  }
  return s;
}

// Owns what one random scene needs: the window, the screen and the bitmaps the sprites draw from.
struct Scene {
  std::unique_ptr<platform::Window> window = platform::Window::Create("planned frame", kW, kH);
  std::unique_ptr<engine::CNxScreen> screen = std::make_unique<engine::CNxScreen>();
  std::vector<std::unique_ptr<CNxSurface>> pictures;

  // Members die in reverse order, which would free the pictures before the screen. Resetting the
  // screen here tears it and whatever it holds down while the pictures its sprites point at, and
  // the window it is attached to, still exist.
  ~Scene() { screen.reset(); }
};

// Adds one sprite under parent with a random picture and random properties. Every draw from rng
// happens in a fixed order, so inserting or reordering a call changes every later sprite of every
// seed.
void RandomSprite(std::mt19937& rng, Scene& scene, engine::CNxSprite* parent) {
  auto* s = new CKvSprite(parent);
  CNxSurface* pic = scene.pictures[rng() % scene.pictures.size()].get();
  if (rng() % 6 == 0) {
    // One in six is cut from a rectangle (left, top, right, bottom) whose corner lies at −4..15
    // and whose far edge lies at 0..59. It can start outside the bitmap, reach past its 4..63
    // pixels, or be empty or inverted.
    const NxRect src{static_cast<int32_t>(rng() % 20) - 4, static_cast<int32_t>(rng() % 20) - 4,
                     static_cast<int32_t>(rng() % 60), static_cast<int32_t>(rng() % 60)};
    s->SetSurface(pic, &src);
  } else {
    s->SetSurface(pic, nullptr);
  }
  // x runs from −40 to kW + 39 and y from −40 to 199, so sprites overhang each side.
  s->SetX(static_cast<int32_t>(rng() % (kW + 80)) - 40);
  s->SetY(static_cast<int32_t>(rng() % 240) - 40);
  // Only five z values are spread among many sprites, so equal z is common.
  s->SetZ(static_cast<int>(rng() % 5));
  s->SetOx(static_cast<int32_t>(rng() % 20));
  s->SetOy(static_cast<int32_t>(rng() % 20));
  if (rng() % 5 == 0) s->SetAngle(static_cast<double>(rng() % 360) + (rng() % 2 ? 0.5 : 0.0));
  // The −1.0 entry gives a negative zoom along x.
  if (rng() % 4 == 0) s->SetZoomX(std::vector<double>{0.5, 1.25, 2.0, -1.0}[rng() % 4]);
  if (rng() % 4 == 0) s->SetZoomY(std::vector<double>{0.5, 1.5, 3.0}[rng() % 3]);
  if (rng() % 5 == 0) s->SetMirror(true);
  if (rng() % 5 == 0) s->SetBushDepth(static_cast<int32_t>(rng() % 60));
  if (rng() % 4 == 0) {
    s->SetTone(static_cast<int32_t>(rng() % 511) - 255, static_cast<int32_t>(rng() % 511) - 255,
               static_cast<int32_t>(rng() % 511) - 255);
  }
  if (rng() % 6 == 0) s->SetGray(static_cast<int32_t>(rng() % 256));
  if (rng() % 6 == 0) s->SetColor(static_cast<uint32_t>(rng()));
  // Setting the top bit keeps the flash colour's alpha at 128 or more.
  if (rng() % 8 == 0) s->Flash(static_cast<uint32_t>(rng()) | 0x80000000u, 10);
  if (rng() % 20 == 0) s->FlashHide(5);
  if (rng() % 3 == 0) {
    engine::NxBlt b = s->GetBlt();
    b.opacity = static_cast<uint32_t>(rng() % 256);
    // Replaces only the bits under NXBLEND_MASK with 0, 1 or 2, keeping every other flag GetBlt
    // returned.
    b.flags = (b.flags & ~engine::NXBLEND_MASK) | static_cast<uint32_t>(rng() % 3);
    s->SetBlt(&b, true);
  }
  if (rng() % 15 == 0) s->SetVisible(false);
}

// Seeds rng once and draws everything from it, so a seed always rebuilds the same scene:
// background, tracking mode, six pictures, a plane, three viewports of 40 sprites each, and 20
// sprites straight on the screen.
void BuildScene(uint32_t seed, Scene& scene) {
  std::mt19937 rng(seed);
  scene.screen->Attach(scene.window.get());
  scene.screen->SetBackgroundColor(0xFF000000u | (rng() & 0xFFFFFFu));
  scene.screen->EnableTracking(rng() % 2 == 0);
  for (int i = 0; i < 6; ++i) {
    scene.pictures.push_back(Picture(rng, 4 + static_cast<int>(rng() % 60), 4 + static_cast<int>(rng() % 60)));
  }
  // The plane reuses picture 0 and sits at z −1, lower than any z given below.
  auto* plane = new CKvPlane(scene.screen.get());
  plane->SetSurface(scene.pictures[0].get());
  plane->SetOx(static_cast<int32_t>(rng() % 100) - 50);
  plane->SetZ(-1);
  for (int v = 0; v < 3; ++v) {
    auto* viewport = new CKvViewport(scene.screen.get());
    // x from −20 to 79 lets a viewport start left of the screen; tops at v·150 plus 0..19 stack
    // the three down the screen.
    viewport->SetViewRect(static_cast<int32_t>(rng() % 100) - 20, v * 150 + static_cast<int32_t>(rng() % 20),
                          kW - static_cast<int32_t>(rng() % 200), 170);
    viewport->SetOrigin(static_cast<int32_t>(rng() % 30) - 15, static_cast<int32_t>(rng() % 30) - 15);
    viewport->SetZ(static_cast<int>(rng() % 3));
    // One of five effects per viewport: tone, translucent colour, flash, flash-hide or none.
    switch (rng() % 5) {
      case 0: viewport->SetTone({static_cast<int32_t>(rng() % 100) - 50, 30, -30, static_cast<int32_t>(rng() % 255)}); break;
      case 1: viewport->SetColor(0x60000000u | (rng() & 0xFFFFFFu)); break;
      case 2: viewport->Flash(0xC0FFFFFFu, 8); break;
      case 3: viewport->FlashHide(4); break;
      default: break;
    }
    for (int i = 0; i < 40; ++i) RandomSprite(rng, scene, viewport);
  }
  for (int i = 0; i < 20; ++i) RandomSprite(rng, scene, scene.screen.get());
}

// Returns an empty string when the two kW × kH areas match. Otherwise it returns the first
// differing pixel in row order, with both values in hex, for the failure message.
std::string FirstDifference(const CNxSurface& a, const CNxSurface& b) {
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      if (a.Row32(y)[x] != b.Row32(y)[x]) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "pixel (%d, %d): %08x vs %08x", x, y, a.Row32(y)[x], b.Row32(y)[x]);
        return buf;
      }
    }
  }
  return {};
}

TEST(PlannedFrame, PresentPaintsWhatTheTreeWalkPaints) {
  // SSE2 is always tried, AVX2 only when the processor reports it; the level in force before is
  // put back after the loop.
  std::vector<NxSimdLevel> levels{NxSimdLevel::kSse2};
  if (engine::NxDrawLocal::NxCpuHasAvx2()) levels.push_back(NxSimdLevel::kAvx2);
  const NxSimdLevel previous = engine::NxDrawLocal::NxGetSimdLevel();
  for (NxSimdLevel level : levels) {
    engine::NxDrawLocal::NxSetSimdLevel(level);
    for (uint32_t seed = 1; seed <= 12; ++seed) {
      Scene scene;
      BuildScene(seed, scene);
      auto presented = std::make_unique<CNxSurface>(32);
      auto walked = std::make_unique<CNxSurface>(32);
      ASSERT_TRUE(presented->Create(kW, -kH));
      ASSERT_TRUE(walked->Create(kW, -kH));
      // Present paints into this target; it is released only after both frames.
      engine::NxPaintTarget* dc = presented->GetDC();
      // Two frames: the second after the flashes moved on.
      for (int frame = 0; frame < 2; ++frame) {
        ASSERT_TRUE(scene.screen->Present(dc, true, false));
        // The reference is walked in bands as high as the screen's own strip. With a band of 64,
        // tops run 0, 64, …, 448, and the min clips the last piece to rows 448..480.
        CNxSurface* strip = scene.screen->GetStripSurface();
        const int band = strip->GetHeight();
        for (int top = 0; top < kH; top += band) {
          const NxRect piece{0, top, kW, std::min(kH, top + band)};
          scene.screen->RenderTree(walked.get(), 0, top, &piece);
        }
        const std::string diff = FirstDifference(*walked, *presented);
        ASSERT_TRUE(diff.empty()) << "seed " << seed << " frame " << frame << ": " << diff;
        // Advances every live sprite's flash between frames, so the second frame compares flashes
        // part-way through.
        CKvSprite::Live().ForEach([](CKvSprite* s) { s->UpdateFlash(); });
      }
      presented->ReleaseDC();
    }
  }
  engine::NxDrawLocal::NxSetSimdLevel(previous);
}

}  // namespace
}  // namespace marl::graphics
