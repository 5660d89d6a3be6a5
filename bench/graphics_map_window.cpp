// A scrolling map and a message window, each against the memcpy floor of
// the bytes it draws.
//
// BM_TilemapScroll / BM_TilemapScrollRatio: a 100 × 100 map of 3 layers
// (layer 0 full, layer 1 a quarter, layer 2 a fifth), 7 animated autotiles
// of 4 frames, about 40 priority tiles on screen, scrolled by one pixel a
// frame in both directions: per frame Tilemap#update and the whole screen
// painted through its strips. The floor copies one frame (640 × 480 × 4
// bytes) plus the bytes of the tiles drawn (4 per tile pixel on screen).
//
// BM_MessageWindow / BM_MessageWindowRatio: a 640 × 160 window (skin with
// soft edges, stretched back, contents 608 × 128) whose contents get one new
// line of text per frame (the line cleared, 40 characters drawn), with
// Window#update and the window's area painted through the screen's strips.
// The floor copies the bytes the window draws: its back, frame band,
// contents and the line cleared and drawn. Over the screen's plain
// background the window copies a back and frame it worked out once;
// BM_MessageWindowOverPictureRatio puts a full-screen picture under it, so
// that back and frame are blended every frame (its floor adds the
// picture's bytes under the window).
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/nx_screen.h"
#include "engine/nx_sprite.h"
#include "engine/nx_surface.h"
#include "graphics/kv_bitmap.h"
#include "graphics/kv_font.h"
#include "graphics/kv_font_list.h"
#include "graphics/kv_plane.h"
#include "graphics/kv_surface.h"
#include "graphics/kv_tilemap.h"
#include "graphics/kv_window.h"
#include "platform/window.h"
#include "types/table.h"

namespace {

namespace nx = marl::engine;
namespace gx = marl::graphics;
using nx::CNxSurface;
using nx::NxRect;

constexpr int kW = 640, kH = 480;

std::chrono::nanoseconds ThreadTime() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

// The memory floor: `bytes` read once from a source as large as they are,
// copied with memcpy into a screen-sized destination.
struct CopyFloor {
  static constexpr size_t kChunk = size_t{kW} * kH * 4;
  size_t bytes;
  std::vector<uint8_t> src;
  std::vector<uint8_t> dst = std::vector<uint8_t>(kChunk);

  explicit CopyFloor(int64_t n) : bytes(static_cast<size_t>(n)), src(bytes, 0x5A) {}
  void Run() {
    for (size_t done = 0; done < bytes; done += kChunk) {
      std::memcpy(dst.data(), src.data() + done, std::min(kChunk, bytes - done));
    }
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
};

// A screen root painting into a target the caller gives, as the game's
// screen paints (640 × 8 strips, whole frame).
struct Screen {
  std::unique_ptr<marl::platform::Window> window = marl::platform::Window::Create("Marl map benchmark", kW, kH);
  std::unique_ptr<nx::CNxScreen> screen = std::make_unique<nx::CNxScreen>();
  std::unique_ptr<CNxSurface> target = std::make_unique<CNxSurface>(32);
  nx::NxPaintTarget* dc = nullptr;

  Screen() {
    screen->Attach(window.get());
    screen->SetBackgroundColor(0xFF000000u);
    screen->EnableTracking(false);
    target->Create(kW, -kH);
    dc = target->GetDC();
  }
  ~Screen() {
    target->ReleaseDC();
    screen.reset();
  }
  void Paint() { screen->Present(dc, true, false); }
};

// Pictures with soft alpha here and there, as real tilesets have.
std::unique_ptr<CNxSurface> Picture(int w, int h, uint32_t seed, int opaque_percent) {
  auto s = std::make_unique<CNxSurface>(32);
  s->Create(w, -h);
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Opaque blocks of 32 × 32 for the given share, the rest soft.
      const bool opaque = static_cast<int>((x / 32 * 7 + y / 32 * 13) % 100) < opaque_percent;
      const uint32_t alpha = opaque ? 255 : (x + y) % 3 == 0 ? 0 : 128 + (rng() & 127);
      s->Row32(y)[x] = alpha << 24 | (rng() & 0x00FFFFFFu);
    }
  }
  return s;
}

// ---- The scrolling map ----

struct MapScene {
  Screen screen;
  std::unique_ptr<CNxSurface> tileset = Picture(256, 32 * 32, 1, 60);
  std::vector<std::unique_ptr<CNxSurface>> autotiles;
  marl::types::Table map, priorities, flash;
  gx::CKvTilemap* tilemap;
  int64_t drawn_pixels = 0;
  int step = 0;

  MapScene() {
    std::mt19937 rng(7);
    map.Init(3, 100, 100, 3);
    priorities.Init(1, 384 + 256, 1, 1);
    // Tiles 384 + 200 .. 384 + 255 have priorities 1 and 2.
    for (int id = 384 + 200; id < 384 + 256; ++id) priorities.cells()[id] = static_cast<int16_t>(1 + id % 2);
    for (int y = 0; y < 100; ++y) {
      for (int x = 0; x < 100; ++x) {
        // Ground: tileset tiles, a fifth of them autotiles of the 7 slots.
        const bool auto_ground = rng() % 5 == 0;
        *map.At(x, y, 0) = static_cast<int16_t>(auto_ground ? 48 * (1 + rng() % 7) + rng() % 48 : 384 + rng() % 200);
        if (rng() % 4 == 0) *map.At(x, y, 1) = static_cast<int16_t>(384 + rng() % 200);
        // A fifth of the cells, two thirds of them priority tiles: about 40
        // on a screen of 300 cells.
        if (rng() % 5 == 0) {
          *map.At(x, y, 2) = static_cast<int16_t>(rng() % 3 != 0 ? 384 + 200 + rng() % 56 : 384 + rng() % 200);
        }
      }
    }
    for (int i = 0; i < 7; ++i) autotiles.push_back(Picture(96 * 4, 128, 10 + i, 70));
    tilemap = new gx::CKvTilemap(screen.screen.get(), nullptr);
    tilemap->SetTileset(tileset.get());
    for (int i = 0; i < 7; ++i) tilemap->SetAutotile(i, autotiles[static_cast<size_t>(i)].get());
    tilemap->SetMapData(&map);
    tilemap->SetPriorities(&priorities);
    CountDrawn();
    screen.Paint();
  }

  // Tile pixels on screen at the starting position (whole cells, 20 × 15).
  void CountDrawn() {
    int priority_tiles = 0;
    for (int r = 0; r < 15; ++r) {
      for (int c = 0; c < 20; ++c) {
        for (int z = 0; z < 3; ++z) {
          const int16_t id = *map.At(c, r, z);
          if (id < 48) continue;
          if (id >= 384 && tilemap->tile_class(id) == gx::CKvTilemap::kTransparent) continue;
          drawn_pixels += 32 * 32;
          if (id >= 384 && priorities.cells()[id] > 0) ++priority_tiles;
        }
      }
    }
    priority_tiles_ = priority_tiles;
  }

  void Frame() {
    ++step;
    tilemap->SetOx(step);
    tilemap->SetOy(step);
    tilemap->Update();
    screen.Paint();
  }
  int priority_tiles_ = 0;
};

MapScene& TheMap() {
  static MapScene scene;
  return scene;
}

int64_t MapFloorBytes() { return (int64_t{kW} * kH + TheMap().drawn_pixels) * 4; }

void BM_TilemapScroll(benchmark::State& state) {
  MapScene& m = TheMap();
  for (auto _ : state) {
    m.Frame();
    benchmark::DoNotOptimize(m.screen.target->Row32(240)[320]);
  }
  state.counters["floor_MB"] = static_cast<double>(MapFloorBytes()) / 1e6;
  state.counters["priority_tiles"] = m.priority_tiles_;
}
BENCHMARK(BM_TilemapScroll)->Unit(benchmark::kMillisecond);

void BM_TilemapScroll_memcpy(benchmark::State& state) {
  CopyFloor copy(MapFloorBytes());
  for (auto _ : state) copy.Run();
}
BENCHMARK(BM_TilemapScroll_memcpy)->Unit(benchmark::kMillisecond);

// Both timed alternately in thread time, so that the load of a shared
// machine does not blur the ratio.
template <class Work>
void Ratio(benchmark::State& state, Work&& work, CopyFloor& copy) {
  std::chrono::nanoseconds ours{}, floor{};
  for (auto _ : state) {
    const auto t0 = ThreadTime();
    work();
    const auto t1 = ThreadTime();
    copy.Run();
    const auto t2 = ThreadTime();
    ours += t1 - t0;
    floor += t2 - t1;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["frame_ms"] = std::chrono::duration<double, std::milli>(ours).count() / n;
  state.counters["floor_ms"] = std::chrono::duration<double, std::milli>(floor).count() / n;
  state.counters["ratio"] = std::chrono::duration<double>(ours) / std::chrono::duration<double>(floor);
}

void BM_TilemapScrollRatio(benchmark::State& state) {
  MapScene& m = TheMap();
  CopyFloor copy(MapFloorBytes());
  Ratio(state, [&m] { m.Frame(); }, copy);
}
BENCHMARK(BM_TilemapScrollRatio)->Unit(benchmark::kMillisecond);

// ---- The message window ----

std::string FontDir() { return std::string(MARL_SOURCE_DIR) + "/tests/data/fonts"; }

gx::CKvFontList& Fonts() {
  static gx::CKvFontList list([] {
    marl::font::LibraryOptions options;
    options.system_fonts = false;
    options.extra_dirs = {FontDir()};
    return options;
  }());
  return list;
}

struct MessageScene {
  static constexpr int kWinX = 0, kWinY = 320, kWinW = 640, kWinH = 160;
  Screen screen;
  // With a picture under it (a full-screen plane), the window cannot take
  // the ready-made back it keeps for the screen's plain background.
  std::unique_ptr<CNxSurface> under;
  std::unique_ptr<CNxSurface> skin = Picture(192, 128, 3, 50);
  std::unique_ptr<gx::CKvSurface> contents = std::make_unique<gx::CKvSurface>();
  std::unique_ptr<gx::CKvFont> font = std::make_unique<gx::CKvFont>(Fonts().library());
  gx::CKvWindow* window;
  std::u16string line;
  int step = 0;

  explicit MessageScene(bool over_picture) {
    if (over_picture) {
      under = Picture(kW, kH, 4, 80);
      auto* plane = new gx::CKvPlane(screen.screen.get());
      plane->SetSurface(under.get());
      plane->SetZ(-1);
    }
    contents->Create(kWinW - 32, kWinH - 32);
    font->AddName("Liberation Sans");
    font->SetSize(22);
    contents->SetFont(font.get());
    window = new gx::CKvWindow(screen.screen.get());
    window->SetWindowskin(skin.get());
    window->SetX(kWinX);
    window->SetY(kWinY);
    window->SetWidth(kWinW);
    window->SetHeight(kWinH);
    window->SetContents(contents.get());
    window->SetPause(true);
    for (char c : std::string("The quick brown fox jumps over the dog.."))
      line.push_back(static_cast<char16_t>(c));
    Frame();
  }

  void Frame() {
    // One new line: its place cleared, the text drawn.
    const int y = (step++ % 4) * 32;
    const marl::types::Rect r{0, y, kWinW - 32, 32};
    gx::FillBitmapRect(*contents, r, 0);
    gx::DrawTextInRect(*contents, 0, y, kWinW - 32, 32, line, 0, 0xFFFFFFFFu);
    window->Update();
    // The window's area, in the screen's strips.
    for (int top = kWinY; top < kWinY + kWinH; top += 8) {
      const NxRect strip{0, top, kW, top + 8};
      screen.screen->RenderTree(screen.target.get(), 0, top, &strip);
    }
  }
};

MessageScene& TheMessage() {
  static MessageScene scene(false);
  return scene;
}

MessageScene& TheMessageOverPicture() {
  static MessageScene scene(true);
  return scene;
}

// Back (inset 2), frame (its 16-pixel band), contents, and the line
// cleared and drawn.
int64_t MessageFloorBytes() {
  const int64_t w = MessageScene::kWinW, h = MessageScene::kWinH;
  const int64_t back = (w - 4) * (h - 4);
  const int64_t frame = w * h - (w - 32) * (h - 32);
  const int64_t contents = (w - 32) * (h - 32);
  const int64_t line = 2 * (w - 32) * 32;
  return (back + frame + contents + line) * 4;
}

void BM_MessageWindow(benchmark::State& state) {
  MessageScene& m = TheMessage();
  for (auto _ : state) {
    m.Frame();
    benchmark::DoNotOptimize(m.screen.target->Row32(400)[320]);
  }
  state.counters["floor_MB"] = static_cast<double>(MessageFloorBytes()) / 1e6;
}
BENCHMARK(BM_MessageWindow)->Unit(benchmark::kMicrosecond);

void BM_MessageWindow_memcpy(benchmark::State& state) {
  CopyFloor copy(MessageFloorBytes());
  for (auto _ : state) copy.Run();
}
BENCHMARK(BM_MessageWindow_memcpy)->Unit(benchmark::kMicrosecond);

void BM_MessageWindowRatio(benchmark::State& state) {
  MessageScene& m = TheMessage();
  CopyFloor copy(MessageFloorBytes());
  Ratio(state, [&m] { m.Frame(); }, copy);
}
BENCHMARK(BM_MessageWindowRatio)->Unit(benchmark::kMicrosecond);

// The same window over a picture, against the same floor plus the
// picture's bytes under the window.
void BM_MessageWindowOverPictureRatio(benchmark::State& state) {
  MessageScene& m = TheMessageOverPicture();
  CopyFloor copy(MessageFloorBytes() + int64_t{MessageScene::kWinW} * MessageScene::kWinH * 4);
  Ratio(state, [&m] { m.Frame(); }, copy);
}
BENCHMARK(BM_MessageWindowOverPictureRatio)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
