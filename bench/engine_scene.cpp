// The reference scene: one frame of a busy game screen composed by the
// sprite tree into the 640 x 480 screen, next to the memory floor of the
// same amount of pixels, and the hand-over of a finished frame to the window.
//
// Scene: a full-screen opaque background sprite, 8 full-screen
// half-transparent layers (alpha 128), 100 sprites of 32 x 48 with alpha
// (opaque body, soft rim, clear corners) and opacities from 160 to 255, 10 of
// them tinted. Every layer is drawn the way the game's sprites are (dynamic
// loop, source alpha, opacity).
//
// BM_SceneCompose paints the frame through the strips into a frame-sized
// target (BM_SceneComposeWhole paints it in one piece without strips, and
// BM_OneLayer draws a single half-transparent layer, for comparison);
// BM_SceneCopyFloor copies the same number of screen-sized layers
// with memcpy (9 full layers plus the sprites' half screen: 9.5 x 1.2 MB);
// BM_SceneRatio times the two alternately and reports their ratio;
// BM_PresentWindow hands a finished frame to the platform window (headless:
// nothing shown; with a display, e.g. under xvfb-run, SDL's streaming
// texture upload, scaling and present); BM_SceneFrame is both.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "engine/nx_screen.h"
#include "engine/nx_sprite.h"
#include "engine/nx_surface.h"
#include "platform/window.h"

namespace {

namespace nx = marl::engine;
using nx::CNxSurface;
using nx::CNxSurfaceSprite;
using nx::NxBlt;

constexpr int kW = 640, kH = 480;
constexpr uint32_t kSpriteFlags = nx::NXBLT_DYNAMIC | nx::NXBLT_SRCALPHA | nx::NXBLT_OPACITY;

enum class Art { kOpaque, kHalf, kSprite };

// Pictures like a game's: an opaque background, a half-transparent layer
// (alpha 128 everywhere, like fog or a tinted panorama), and a sprite with an
// opaque body inside an ellipse, a soft rim and a clear surrounding.
std::unique_ptr<CNxSurface> Picture(int w, int h, uint32_t seed, Art art) {
  auto s = std::make_unique<CNxSurface>(32);
  s->Create(w, h);
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint32_t alpha = 255;
      if (art == Art::kHalf) {
        alpha = 128;
      } else if (art == Art::kSprite) {
        const double u = (x + 0.5 - w / 2.0) / (w / 2.0), v = (y + 0.5 - h / 2.0) / (h / 2.0);
        const double d = std::sqrt(u * u + v * v);
        alpha = d < 0.8 ? 255 : d < 1.0 ? static_cast<uint32_t>((1.0 - d) / 0.2 * 255) : 0;
      }
      s->Row32(y)[x] = (alpha << 24) | (rng() & 0x00FFFFFFu);
    }
  }
  return s;
}

struct Scene {
  std::unique_ptr<marl::platform::Window> window;
  std::unique_ptr<nx::CNxScreen> screen;
  std::vector<std::unique_ptr<CNxSurface>> pictures;

  Scene() {
    window = marl::platform::Window::Create("Marl scene benchmark", kW, kH);
    screen = std::make_unique<nx::CNxScreen>();
    screen->Attach(window.get());
    screen->SetBackgroundColor(0xFF000000u);
    screen->EnableTracking(false);
    screen->SetCellSize(32, 8);

    auto add = [&](std::unique_ptr<CNxSurface> picture, int x, int y, int z, uint32_t opacity, bool tint) {
      auto* s = new CNxSurfaceSprite(screen.get());
      s->SetSurface(picture.get(), nullptr);
      s->SetPos(x, y);
      s->SetZ(z);
      NxBlt b;
      b.flags = kSpriteFlags | (tint ? nx::NXBLT_TONE : 0);
      b.opacity = opacity;
      if (tint) {
        // A reddish tint: add to red, take from green and blue.
        const int16_t tone[8] = {0, 0, 60, 0, 40, 40, 0, 0};
        std::memcpy(b.tone, tone, sizeof tone);
      }
      s->SetBlt(&b, true);
      pictures.push_back(std::move(picture));
    };
    add(Picture(kW, kH, 1, Art::kOpaque), 0, 0, 0, 255, false);
    for (int i = 0; i < 8; ++i) add(Picture(kW, kH, 10 + i, Art::kHalf), 0, 0, 10 + i, 255, false);
    std::mt19937 rng(99);
    for (int i = 0; i < 100; ++i) {
      add(Picture(32, 48, 100 + i, Art::kSprite), static_cast<int>(rng() % (kW - 32)),
          static_cast<int>(rng() % (kH - 48)), 100 + i, 160 + (i % 96), i % 10 == 0);
    }
  }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

// Painting into a target the caller gives skips the window hand-over.
void BM_SceneCompose(benchmark::State& state) {
  Scene& scene = TheScene();
  auto target = std::make_unique<CNxSurface>(32);
  target->Create(kW, -kH);
  nx::NxPaintTarget* dc = target->GetDC();
  for (auto _ : state) {
    scene.screen->Present(dc, true, false);
    benchmark::DoNotOptimize(target->Row32(240)[320]);
  }
  target->ReleaseDC();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SceneCompose)->Unit(benchmark::kMillisecond);

// The same scene painted in one piece, without strips: what the strips cost.
void BM_SceneComposeWhole(benchmark::State& state) {
  Scene& scene = TheScene();
  auto target = std::make_unique<CNxSurface>(32);
  target->Create(kW, -kH);
  for (auto _ : state) {
    scene.screen->RenderTree(target.get(), 0, 0, nullptr);
    benchmark::DoNotOptimize(target->Row32(240)[320]);
  }
}
BENCHMARK(BM_SceneComposeWhole)->Unit(benchmark::kMillisecond);

// One half-transparent full-screen layer drawn directly.
void BM_OneLayer(benchmark::State& state) {
  Scene& scene = TheScene();
  auto target = std::make_unique<CNxSurface>(32);
  target->Create(kW, -kH);
  NxBlt b;
  b.flags = kSpriteFlags;
  b.opacity = 255;
  for (auto _ : state) {
    target->Blt(nullptr, scene.pictures[1].get(), nullptr, &b);
    benchmark::DoNotOptimize(target->Row32(240)[320]);
  }
}
BENCHMARK(BM_OneLayer)->Unit(benchmark::kMillisecond);

// The memory floor: 9.5 screen-sized layers copied once each.
// 9 full screen-sized layers and the sprites' half layer, copied once each.
struct CopyFloor {
  static constexpr size_t kFrame = static_cast<size_t>(kW) * kH;
  std::vector<std::vector<uint32_t>> layers =
      std::vector<std::vector<uint32_t>>(10, std::vector<uint32_t>(kFrame, 0x12345678u));
  std::vector<uint32_t> dst = std::vector<uint32_t>(kFrame);

  void Run() {
    for (int i = 0; i < 9; ++i) std::memcpy(dst.data(), layers[i].data(), kFrame * 4);
    std::memcpy(dst.data(), layers[9].data(), kFrame * 2);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
};

void BM_SceneCopyFloor(benchmark::State& state) {
  CopyFloor copy;
  for (auto _ : state) copy.Run();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SceneCopyFloor)->Unit(benchmark::kMillisecond);

// The scene and its floor timed alternately in one loop, so that both meet
// the same machine load; reports their ratio (the frame's budget is 3x).
void BM_SceneRatio(benchmark::State& state) {
  Scene& scene = TheScene();
  auto target = std::make_unique<CNxSurface>(32);
  target->Create(kW, -kH);
  nx::NxPaintTarget* dc = target->GetDC();
  CopyFloor copy;
  using Clock = std::chrono::steady_clock;
  Clock::duration compose{}, floor{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    scene.screen->Present(dc, true, false);
    benchmark::DoNotOptimize(target->Row32(240)[320]);
    const auto t1 = Clock::now();
    copy.Run();
    const auto t2 = Clock::now();
    compose += t1 - t0;
    floor += t2 - t1;
  }
  target->ReleaseDC();
  const double n = static_cast<double>(state.iterations());
  state.counters["compose_ms"] = std::chrono::duration<double, std::milli>(compose).count() / n;
  state.counters["floor_ms"] = std::chrono::duration<double, std::milli>(floor).count() / n;
  state.counters["ratio"] = std::chrono::duration<double>(compose) / std::chrono::duration<double>(floor);
}
BENCHMARK(BM_SceneRatio)->Unit(benchmark::kMillisecond);

void BM_PresentWindow(benchmark::State& state) {
  Scene& scene = TheScene();
  nx::CNxSurface* frame = scene.screen->GetFrameBuffer();
  for (auto _ : state) {
    scene.window->Present(frame->Row32(0), kW, kH, static_cast<int>(frame->GetPitch()));
  }
  state.SetLabel(scene.window->headless() ? "headless" : "window");
}
BENCHMARK(BM_PresentWindow)->Unit(benchmark::kMillisecond);

void BM_SceneFrame(benchmark::State& state) {
  Scene& scene = TheScene();
  for (auto _ : state) scene.screen->Present(nullptr, true, true);
  state.SetLabel(scene.window->headless() ? "headless" : "window");
}
BENCHMARK(BM_SceneFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
