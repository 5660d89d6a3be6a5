// The game's display objects at work, next to their peers.
//
// BM_SpriteFrame / BM_SpriteFrameRatio: one frame of 500 sprites of 32 × 48
// (10 % rotated and zoomed, 20 % toned, the rest plain with source alpha) in
// 3 viewports over a full-screen plane, painted through the strips as the
// game does, against the memcpy floor of the bytes the frame draws (every
// pixel of the plane and of each sprite's visible box, 4 bytes each).
//
// BM_RotatedWarm / BM_RotatedWarm_pixman / BM_RotatedWarmRatio: a 64 × 64
// sprite turned by 30° and zoomed 1.5 × with its rotated picture cached,
// against pixman compositing the same picture through the same affine
// transform with nearest filtering. BM_RotatedRebuild renders the rotated
// picture itself, against pixman sampling it into a scratch image (SRC).
//
// BM_ManySpritesFewMove: 2 000 sprites of which 10 move each frame, painted
// with the update regions (only what changed) and, for comparison, whole
// (what the game does: it turns the regions off); BM_TenSpritesMoved is the
// cost of drawing the moved sprites' old and new areas alone.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "engine/nx_screen.h"
#include "engine/nx_sprite.h"
#include "engine/nx_surface.h"
#include "graphics/kv_plane.h"
#include "graphics/kv_rotation.h"
#include "graphics/kv_sprite.h"
#include "graphics/kv_viewport.h"
#include "platform/window.h"

#if MARL_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

namespace nx = marl::engine;
namespace gx = marl::graphics;
using nx::CNxSurface;
using nx::NxRect;

constexpr int kW = 640, kH = 480;

// A sprite picture: an opaque body inside an ellipse, a soft rim and a
// clear surrounding; or an opaque picture.
std::unique_ptr<CNxSurface> Picture(int w, int h, uint32_t seed, bool opaque) {
  auto s = std::make_unique<CNxSurface>(32);
  s->Create(w, -h);
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint32_t alpha = 255;
      if (!opaque) {
        const double u = (x + 0.5 - w / 2.0) / (w / 2.0), v = (y + 0.5 - h / 2.0) / (h / 2.0);
        const double d = std::sqrt(u * u + v * v);
        alpha = d < 0.8 ? 255 : d < 1.0 ? static_cast<uint32_t>((1.0 - d) / 0.2 * 255) : 0;
      }
      s->Row32(y)[x] = (alpha << 24) | (rng() & 0x00FFFFFFu);
    }
  }
  return s;
}

// A screen root painting into a target the caller gives.
struct Screen {
  std::unique_ptr<marl::platform::Window> window = marl::platform::Window::Create("Marl sprite benchmark", kW, kH);
  std::unique_ptr<nx::CNxScreen> screen = std::make_unique<nx::CNxScreen>();
  std::unique_ptr<CNxSurface> target = std::make_unique<CNxSurface>(32);
  nx::NxPaintTarget* dc = nullptr;

  explicit Screen(bool tracking) {
    screen->Attach(window.get());
    screen->SetBackgroundColor(0xFF000000u);
    screen->EnableTracking(tracking);
    target->Create(kW, -kH);
    dc = target->GetDC();
  }
  ~Screen() {
    target->ReleaseDC();
    screen.reset();
  }
  void Paint(bool full) { screen->Present(dc, full, false); }
};

// ---- 500 sprites in 3 viewports over a plane ----

struct SpriteFrame {
  Screen screen{false};
  std::vector<std::unique_ptr<CNxSurface>> pictures;
  int64_t drawn_pixels = 0;

  SpriteFrame() {
    pictures.push_back(Picture(256, 256, 1, true));
    auto* plane = new gx::CKvPlane(screen.screen.get());
    plane->SetSurface(pictures.back().get());
    plane->SetOx(37);
    plane->SetZ(-1);
    drawn_pixels += int64_t{kW} * kH;

    const NxRect bands[3] = {{0, 0, kW, 160}, {0, 160, kW, 320}, {0, 320, kW, kH}};
    gx::CKvViewport* viewports[3];
    for (int i = 0; i < 3; ++i) {
      viewports[i] = new gx::CKvViewport(screen.screen.get());
      viewports[i]->SetViewRect(bands[i].left, bands[i].top, kW, 160);
      viewports[i]->SetOrigin(8, 8);
    }
    std::mt19937 rng(99);
    std::vector<gx::CKvSprite*> sprites;
    for (int i = 0; i < 500; ++i) {
      pictures.push_back(Picture(32, 48, 100 + i, false));
      auto* s = new gx::CKvSprite(viewports[i % 3]);
      s->SetSurface(pictures.back().get(), nullptr);
      s->SetX(static_cast<int>(rng() % (kW - 32)));
      s->SetY(static_cast<int>(rng() % (160 - 48)) + 8);
      if (i % 10 == 0) {
        s->SetOx(16);
        s->SetOy(24);
        s->SetAngle(static_cast<double>(rng() % 360));
        s->SetZoomX(1.25);
        s->SetZoomY(1.25);
      } else if (i % 10 == 1 || i % 10 == 2) {
        s->SetTone(60, -40, -40);
      }
      sprites.push_back(s);
    }
    for (gx::CKvSprite* s : sprites) {
      const gx::CKvViewport* v = gx::CKvViewport::FromNode(s->GetParent());
      const NxRect extent = v->GetRect();
      const NxRect visible = nx::NxIntersectRect(s->GetRect(), extent);
      drawn_pixels += int64_t{visible.right - visible.left} * (visible.bottom - visible.top);
    }
  }
};

SpriteFrame& TheFrame() {
  static SpriteFrame frame;
  return frame;
}

// The memory floor: the frame's drawn bytes, read once from a source as
// large as they are, copied with memcpy into a screen-sized destination.
struct CopyFloor {
  static constexpr size_t kChunk = size_t{kW} * kH;
  size_t pixels;
  std::vector<uint32_t> src;
  std::vector<uint32_t> dst = std::vector<uint32_t>(kChunk);

  explicit CopyFloor(int64_t drawn) : pixels(static_cast<size_t>(drawn)), src(pixels, 0x12345678u) {}
  void Run() {
    for (size_t done = 0; done < pixels; done += kChunk) {
      std::memcpy(dst.data(), src.data() + done, std::min(kChunk, pixels - done) * 4);
    }
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
};

// The time this thread has run: the ratios below compare work, which the
// load of a shared machine would otherwise blur.
std::chrono::nanoseconds ThreadTime() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

void BM_SpriteFrame(benchmark::State& state) {
  SpriteFrame& f = TheFrame();
  for (auto _ : state) {
    f.screen.Paint(true);
    benchmark::DoNotOptimize(f.screen.target->Row32(240)[320]);
  }
  state.counters["drawn_MB"] = static_cast<double>(f.drawn_pixels) * 4 / 1e6;
}
BENCHMARK(BM_SpriteFrame)->Unit(benchmark::kMillisecond);

// The same frame painted through taller strips (cells 32 × 32): how much of
// the frame is the per-strip work of many small sprites.
void BM_SpriteFrameTallStrips(benchmark::State& state) {
  SpriteFrame& f = TheFrame();
  f.screen.screen->SetCellSize(32, 32);
  for (auto _ : state) {
    f.screen.Paint(true);
    benchmark::DoNotOptimize(f.screen.target->Row32(240)[320]);
  }
  f.screen.screen->SetCellSize(32, 8);
}
BENCHMARK(BM_SpriteFrameTallStrips)->Unit(benchmark::kMillisecond);

// The same frame painted in one piece, without strips: what the strips cost.
void BM_SpriteFrameWhole(benchmark::State& state) {
  SpriteFrame& f = TheFrame();
  for (auto _ : state) {
    f.screen.screen->RenderTree(f.screen.target.get(), 0, 0, nullptr);
    benchmark::DoNotOptimize(f.screen.target->Row32(240)[320]);
  }
}
BENCHMARK(BM_SpriteFrameWhole)->Unit(benchmark::kMillisecond);

void BM_SpriteFrame_memcpy(benchmark::State& state) {
  CopyFloor copy(TheFrame().drawn_pixels);
  for (auto _ : state) copy.Run();
}
BENCHMARK(BM_SpriteFrame_memcpy)->Unit(benchmark::kMillisecond);

// Both timed alternately in thread time.
void BM_SpriteFrameRatio(benchmark::State& state) {
  SpriteFrame& f = TheFrame();
  CopyFloor copy(f.drawn_pixels);
  std::chrono::nanoseconds frame{}, floor{};
  for (auto _ : state) {
    const auto t0 = ThreadTime();
    f.screen.Paint(true);
    benchmark::DoNotOptimize(f.screen.target->Row32(240)[320]);
    const auto t1 = ThreadTime();
    copy.Run();
    const auto t2 = ThreadTime();
    frame += t1 - t0;
    floor += t2 - t1;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["frame_ms"] = std::chrono::duration<double, std::milli>(frame).count() / n;
  state.counters["floor_ms"] = std::chrono::duration<double, std::milli>(floor).count() / n;
  state.counters["ratio"] = std::chrono::duration<double>(frame) / std::chrono::duration<double>(floor);
}
BENCHMARK(BM_SpriteFrameRatio)->Unit(benchmark::kMillisecond);

// ---- One rotated sprite ----

constexpr double kAngle = 30.0, kZoom = 1.5;
constexpr int kSide = 64, kX = 300, kY = 200;

struct Rotated {
  nx::CNxSprite root{nullptr};
  std::unique_ptr<CNxSurface> picture = Picture(kSide, kSide, 7, false);
  std::unique_ptr<CNxSurface> target = std::make_unique<CNxSurface>(32);
  gx::CKvSprite* sprite;

  Rotated() {
    const NxRect r{0, 0, kW, kH};
    root.SetRect(&r);
    target->Create(kW, -kH);
    target->FillRect(nullptr, 0xFF203040u);
    sprite = new gx::CKvSprite(&root);
    sprite->SetSurface(picture.get(), nullptr);
    sprite->SetX(kX);
    sprite->SetY(kY);
    sprite->SetOx(kSide / 2);
    sprite->SetOy(kSide / 2);
    sprite->SetZoomX(kZoom);
    sprite->SetZoomY(kZoom);
    sprite->SetAngle(kAngle);
    Draw();  // warms the cache
  }
  void Draw() { root.RenderTree(target.get(), 0, 0, &sprite->GetRect()); }
  gx::RotationParams Params() const {
    gx::RotationParams p;
    p.source = {0, 0, kSide, kSide};
    p.x = kX, p.y = kY, p.ox = kSide / 2, p.oy = kSide / 2;
    p.zoom_x = p.zoom_y = kZoom;
    p.axes = gx::AxesForAngle(kAngle);
    p.box = sprite->box();
    return p;
  }
};

Rotated& TheRotated() {
  static Rotated r;
  return r;
}

void BM_RotatedWarm(benchmark::State& state) {
  Rotated& r = TheRotated();
  for (auto _ : state) {
    r.Draw();
    benchmark::DoNotOptimize(r.target->Row32(kY)[kX]);
  }
  const NxRect box = r.sprite->box();
  state.counters["box"] = (box.right - box.left) * (box.bottom - box.top);
  state.counters["builds"] = r.sprite->rotation_builds();
}
BENCHMARK(BM_RotatedWarm)->Unit(benchmark::kMicrosecond);

void BM_RotatedRebuild(benchmark::State& state) {
  Rotated& r = TheRotated();
  const gx::RotationParams p = r.Params();
  auto image = std::make_unique<CNxSurface>(32);
  image->Create(p.box.right - p.box.left, -(p.box.bottom - p.box.top));
  for (auto _ : state) {
    gx::RenderRotatedImage(*r.picture, p, *image);
    benchmark::DoNotOptimize(image->Row32(0)[0]);
  }
}
BENCHMARK(BM_RotatedRebuild)->Unit(benchmark::kMicrosecond);

#if MARL_HAVE_PIXMAN

// pixman maps destination pixel centres to the source: the inverse of the
// turn and zoom about the origin point, as the sprite's rebuild does.
struct PixmanRotated {
  pixman_image_t* src;
  pixman_image_t* dst;
  pixman_image_t* scratch;
  NxRect box;

  explicit PixmanRotated(Rotated& r) : box(r.sprite->box()) {
    src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, reinterpret_cast<uint32_t*>(r.picture->GetRow0()),
                                   static_cast<int>(r.picture->GetPitch()));
    dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, reinterpret_cast<uint32_t*>(r.target->GetRow0()),
                                   static_cast<int>(r.target->GetPitch()));
    scratch = pixman_image_create_bits(PIXMAN_a8r8g8b8, box.right - box.left, box.bottom - box.top, nullptr, 0);
    const gx::RotationAxes a = gx::AxesForAngle(kAngle);
    const double s = a.sin, c = a.cos;
    const double bx = box.left - kX, by = box.top - kY;
    pixman_f_transform_t f;
    f.m[0][0] = c / kZoom, f.m[0][1] = s / kZoom, f.m[0][2] = kSide / 2 + (c * bx + s * by) / kZoom;
    f.m[1][0] = -s / kZoom, f.m[1][1] = c / kZoom, f.m[1][2] = kSide / 2 + (c * by - s * bx) / kZoom;
    f.m[2][0] = 0, f.m[2][1] = 0, f.m[2][2] = 1;
    pixman_transform_t t;
    pixman_transform_from_pixman_f_transform(&t, &f);
    pixman_image_set_transform(src, &t);
    pixman_image_set_filter(src, PIXMAN_FILTER_NEAREST, nullptr, 0);
  }
  ~PixmanRotated() {
    pixman_image_unref(src);
    pixman_image_unref(dst);
    pixman_image_unref(scratch);
  }
  void Over() {
    pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, box.left, box.top, box.right - box.left,
                             box.bottom - box.top);
  }
  void Sample() {
    pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, scratch, 0, 0, 0, 0, 0, 0, box.right - box.left,
                             box.bottom - box.top);
  }
};

void BM_RotatedWarm_pixman(benchmark::State& state) {
  PixmanRotated p(TheRotated());
  for (auto _ : state) {
    p.Over();
    benchmark::DoNotOptimize(TheRotated().target->Row32(kY)[kX]);
  }
}
BENCHMARK(BM_RotatedWarm_pixman)->Unit(benchmark::kMicrosecond);

void BM_RotatedRebuild_pixman(benchmark::State& state) {
  PixmanRotated p(TheRotated());
  for (auto _ : state) p.Sample();
}
BENCHMARK(BM_RotatedRebuild_pixman)->Unit(benchmark::kMicrosecond);

void BM_RotatedWarmRatio(benchmark::State& state) {
  Rotated& r = TheRotated();
  PixmanRotated p(r);
  std::chrono::nanoseconds ours{}, peer{};
  for (auto _ : state) {
    const auto t0 = ThreadTime();
    for (int i = 0; i < 16; ++i) r.Draw();
    const auto t1 = ThreadTime();
    for (int i = 0; i < 16; ++i) p.Over();
    const auto t2 = ThreadTime();
    ours += t1 - t0;
    peer += t2 - t1;
  }
  state.counters["ratio"] = std::chrono::duration<double>(ours) / std::chrono::duration<double>(peer);
}
BENCHMARK(BM_RotatedWarmRatio)->Unit(benchmark::kMicrosecond);

#endif

// ---- 2 000 sprites, 10 moving ----

struct ManySprites {
  Screen screen;
  std::vector<std::unique_ptr<CNxSurface>> pictures;
  std::vector<gx::CKvSprite*> sprites;
  int step = 0;

  explicit ManySprites(bool tracking) : screen(tracking) {
    std::mt19937 rng(5);
    for (int i = 0; i < 16; ++i) pictures.push_back(Picture(32, 48, 300 + i, false));
    for (int i = 0; i < 2000; ++i) {
      auto* s = new gx::CKvSprite(screen.screen.get());
      s->SetSurface(pictures[i % 16].get(), nullptr);
      s->SetX(static_cast<int>(rng() % (kW - 32)));
      s->SetY(static_cast<int>(rng() % (kH - 48)));
      sprites.push_back(s);
    }
    screen.Paint(true);
  }
  // Ten sprites spread over the list move by a pixel, back and forth.
  void Move() {
    const int dx = (step++ % 2) ? -1 : 1;
    for (int i = 0; i < 10; ++i) {
      gx::CKvSprite* s = sprites[static_cast<size_t>(i) * 199];
      s->SetX(s->x() + dx);
    }
  }
};

void BM_ManySpritesFewMove(benchmark::State& state) {
  const bool regions = state.range(0) != 0;
  ManySprites scene(regions);
  for (auto _ : state) {
    scene.Move();
    scene.screen.Paint(!regions);
  }
  state.SetLabel(regions ? "update regions" : "whole frame");
}
BENCHMARK(BM_ManySpritesFewMove)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The floor of the regions: only the ten moved sprites' old and new boxes
// painted (each through the whole tree, as the regions do).
void BM_TenSpritesMoved(benchmark::State& state) {
  ManySprites scene(false);
  for (auto _ : state) {
    std::vector<NxRect> areas;
    for (int i = 0; i < 10; ++i) areas.push_back(scene.sprites[static_cast<size_t>(i) * 199]->GetRect());
    scene.Move();
    for (int i = 0; i < 10; ++i) areas.push_back(scene.sprites[static_cast<size_t>(i) * 199]->GetRect());
    for (const NxRect& a : areas) scene.screen.screen->RenderTree(scene.screen.target.get(), a.left, a.top, &a);
  }
}
BENCHMARK(BM_TenSpritesMoved)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
