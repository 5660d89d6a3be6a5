// CKvTilemap through the sprite tree against the per-pixel painter of
// tilemap_reference.h: every autotile pattern of a slot, the animation
// steps, random maps with priorities, flashes and scroll origins (negative
// ones and wrap-around included), a sprite moving down through the rows,
// the flash pulse, viewports, Tables resized after they were assigned,
// what is marked for redraw, and ids, tables, tilesets and autotiles of
// every wrong size.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/nx_screen.h"
#include "engine/nx_sprite.h"
#include "graphics/kv_plane.h"
#include "graphics/kv_sprite.h"
#include "graphics/kv_tilemap.h"
#include "graphics/kv_viewport.h"
#include "graphics/live_objects.h"
#include "platform/window.h"
#include "sprite_reference.h"
#include "tilemap_reference.h"
#include "types/table.h"

namespace marl::graphics::test {
namespace {

using engine::CNxSprite;
using types::Table;

constexpr int kW = 640, kH = 480;
constexpr uint32_t kBlack = 0xFF000000u;
constexpr NxRect kScreen{0, 0, kW, kH};

struct Scene {
  CNxSprite root{nullptr};
  std::unique_ptr<CNxSurface> target = NewSurface(kW, kH);
  std::unique_ptr<CNxSurface> expected = NewSurface(kW, kH);

  Scene() { root.SetRect(&kScreen); }
  void Render() {
    target->FillRect(nullptr, kBlack);
    for (int y = 0; y < kH; y += 8) {
      const NxRect strip{0, y, kW, y + 8};
      root.RenderTree(target.get(), 0, y, &strip);
    }
  }
  // The reference painting of `spec` over black, compared with the render.
  std::string Check(const TilemapSpec& spec, const NxRect& clip = kScreen) {
    Render();
    expected->FillRect(nullptr, kBlack);
    RefDrawTilemap(*expected, spec, clip);
    return Diff(*target, *expected);
  }
  uint32_t At(int x, int y) const { return target->Row32(y)[x]; }
};

std::unique_ptr<Table> NewTable(int dims, int x, int y = 1, int z = 1) {
  auto t = std::make_unique<Table>();
  t->Init(dims, x, y, z);
  return t;
}

// A tilemap with every part set: map, autotiles, priorities, flash and origin.
void Apply(CKvTilemap& tm, const TilemapSpec& s) {
  tm.SetTileset(const_cast<CNxSurface*>(s.tileset));
  for (int i = 0; i < 7; ++i) tm.SetAutotile(i, const_cast<CNxSurface*>(s.autotiles[i]));
  tm.SetMapData(s.map);
  tm.SetFlashData(s.flash);
  tm.SetPriorities(s.priorities);
  tm.SetOx(static_cast<int32_t>(s.x));
  tm.SetOy(static_cast<int32_t>(s.y));
}

void Animate(CKvTilemap& tm, TilemapSpec& s, uint32_t steps) {
  for (uint32_t i = 0; i < steps; ++i) tm.Update();
  s.animation += steps;
}

TEST(KvTilemap, EveryAutotilePatternOfASlot) {
  // 48 cells, one per pattern of slot 3, on an 8 × 6 map that repeats over
  // the screen; half of them on map layer 1 over a tileset tile.
  auto autotile = TestAutotile(3, 96);
  auto tileset = TestTileset(4);
  auto map = NewTable(3, 8, 6, 2);
  for (int pattern = 0; pattern < 48; ++pattern) {
    const int x = pattern % 8, y = pattern / 8;
    const int id = 4 * 48 + pattern;
    if (pattern % 2 == 0) {
      *map->At(x, y, 0) = static_cast<int16_t>(id);
    } else {
      *map->At(x, y, 0) = static_cast<int16_t>(384 + pattern % 32);
      *map->At(x, y, 1) = static_cast<int16_t>(id);
    }
  }
  Scene scene;
  auto tm = std::make_unique<CKvTilemap>(&scene.root, nullptr);
  TilemapSpec spec;
  spec.tileset = tileset.get();
  spec.autotiles[3] = autotile.get();
  spec.map = map.get();
  Apply(*tm, spec);
  EXPECT_EQ(scene.Check(spec), "");
  // Pattern 47's bottom-right quarter is piece (1, 1) of the frame.
  const int px = 7 * 32 + 16 + 5, py = 5 * 32 + 16 + 9;
  EXPECT_EQ(scene.At(px, py), AutotilePixel(3, 16 + 5, 16 + 9));
}

TEST(KvTilemap, AutotilesAnimateEverySixteenUpdates) {
  struct Case {
    int width, height;
    std::vector<int> frames;  // the frame shown at counters 0, 16, 32, ...
  };
  // Two frames of 96; a 32-pixel-high strip of four 32 × 32 frames (the
  // pattern is then ignored); one frame; odd sizes.
  const Case cases[] = {{192, 128, {0, 1, 0, 1}}, {128, 32, {0, 1, 2, 3, 0}}, {96, 128, {0, 0}},
                        {100, 130, {0, 0}},        {97, 33, {0, 0}},           {33, 31, {0, 0}},
                        {64, 20, {0, 1, 0}},       {1, 1, {0, 0}},             {300, 128, {0, 1, 2, 0}}};
  for (const Case& c : cases) {
    auto autotile = TestAutotile(0, c.width, c.height);
    auto map = NewTable(3, 4, 4, 1);
    for (int i = 0; i < 16; ++i) *map->At(i % 4, i / 4, 0) = static_cast<int16_t>(48 + i * 3);
    Scene scene;
    auto tm = std::make_unique<CKvTilemap>(&scene.root, nullptr);
    TilemapSpec spec;
    spec.autotiles[0] = autotile.get();
    spec.map = map.get();
    Apply(*tm, spec);
    for (size_t step = 0; step < c.frames.size(); ++step) {
      ASSERT_EQ(scene.Check(spec), "") << c.width << " × " << c.height << " counter " << spec.animation;
      Animate(*tm, spec, 15);
      ASSERT_EQ(scene.Check(spec), "") << c.width << " × " << c.height << " counter " << spec.animation;
      Animate(*tm, spec, 1);
    }
    if (c.height <= 32 && c.width >= 32) {
      // A strip shows its frames whole.
      Scene again;
      auto other = std::make_unique<CKvTilemap>(&again.root, nullptr);
      Apply(*other, TilemapSpec{spec.tileset, {autotile.get()}, map.get()});
      for (int i = 0; i < 16; ++i) other->Update();
      again.Render();
      EXPECT_EQ(again.At(3, 4), AutotilePixel(0, 32 * (c.frames[1]) + 3, 4)) << c.width;
    }
  }
}

// A random map: empty cells, negative ids, autotiles of every slot and
// tileset tiles, with priorities from −1 to 6 and some flashing cells.
struct RandomMap {
  std::unique_ptr<Table> map, flash, priorities;
  std::vector<std::unique_ptr<CNxSurface>> autotiles;
  std::unique_ptr<CNxSurface> tileset = TestTileset(8, 5);
  TilemapSpec spec;

  RandomMap(uint32_t seed, int xsize, int ysize, int zsize) {
    std::mt19937 rng(seed);
    map = NewTable(3, xsize, ysize, zsize);
    for (int z = 0; z < zsize; ++z) {
      for (int y = 0; y < ysize; ++y) {
        for (int x = 0; x < xsize; ++x) {
          int id = 0;
          switch (rng() % 6) {
            case 0: id = 0; break;
            case 1: id = -static_cast<int>(rng() % 1000); break;
            case 2: case 3: id = 48 + static_cast<int>(rng() % 336); break;
            default: id = 384 + static_cast<int>(rng() % 70); break;  // some past the tileset
          }
          *map->At(x, y, z) = static_cast<int16_t>(id);
        }
      }
    }
    priorities = NewTable(1, 440);
    // Mostly 0, then 1 to 5, and 6 and −1, which are never drawn.
    const int16_t kinds[11] = {0, 0, 0, 0, 1, 2, 3, 4, 5, 6, -1};
    for (int i = 0; i < 440; ++i) priorities->cells()[i] = kinds[rng() % 11];
    flash = NewTable(2, 7, 5);
    for (int i = 0; i < 35; ++i) {
      flash->cells()[i] = static_cast<int16_t>(rng() % 3 == 0 ? (rng() % 0x1000) : (rng() % 2 ? 0 : -5));
    }
    const int widths[7] = {96, 192, 288, 128, 64, 50, 96};
    const int heights[7] = {128, 128, 128, 32, 128, 70, 128};
    for (int i = 0; i < 7; ++i) {
      autotiles.push_back(TestAutotile(i, widths[i], heights[i]));
      spec.autotiles[i] = autotiles.back().get();
    }
    spec.tileset = tileset.get();
    spec.map = map.get();
    spec.flash = flash.get();
    spec.priorities = priorities.get();
  }
};

TEST(KvTilemap, RandomMapsMatchTheReference) {
  const int64_t origins[][2] = {{0, 0},     {5, 7},           {-5, -7},      {-32, -64},   {33, 300},
                                {-1000, 77}, {INT32_MAX, 1},   {INT32_MIN, INT32_MIN}, {640, -481}};
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    RandomMap m(seed, 3 + static_cast<int>(seed) * 3, 2 + static_cast<int>(seed) * 4, 1 + seed % 4);
    Scene scene;
    auto tm = std::make_unique<CKvTilemap>(&scene.root, nullptr);
    Apply(*tm, m.spec);
    for (const auto& o : origins) {
      m.spec.x = o[0];
      m.spec.y = o[1];
      tm->SetOx(static_cast<int32_t>(o[0]));
      tm->SetOy(static_cast<int32_t>(o[1]));
      ASSERT_EQ(scene.Check(m.spec), "") << "seed " << seed << " origin " << o[0] << ", " << o[1];
      Animate(*tm, m.spec, 9);
      ASSERT_EQ(scene.Check(m.spec), "") << "seed " << seed << " origin " << o[0] << ", " << o[1] << " later";
    }
  }
}

// A picture of 16 × 16 blocks, each opaque, clear, of random alphas or of
// soft alphas only, so that kept ground cells of every kind occur.
std::unique_ptr<CNxSurface> BlockPicture(int w, int h, std::mt19937& rng) {
  auto s = NewSurface(w, h);
  for (int by = 0; by < h; by += 16) {
    for (int bx = 0; bx < w; bx += 16) {
      const uint32_t kind = rng() % 5;
      for (int y = by; y < std::min(h, by + 16); ++y) {
        for (int x = bx; x < std::min(w, bx + 16); ++x) {
          const uint32_t p = rng();
          uint32_t& out = s->Row32(y)[x];
          switch (kind) {
            case 0: case 1: out = p | 0xFF000000u; break;
            case 2: out = p & 0x00FFFFFFu; break;
            case 3: out = RandomPixel(rng); break;
            default: out = (p & 0x00FFFFFFu) | (1 + p % 254) << 24; break;
          }
        }
      }
    }
  }
  return s;
}

// Renders over a background of random colours and alphas, in the screen's
// strips or in one piece.
// A random map of block pictures (opaque, clear and soft blocks): a tileset,
// autotiles of every shape, three layers with empty, autotile and tileset
// cells, random priorities and, for odd seeds, a flash table.
struct BlockMap {
  std::unique_ptr<CNxSurface> tileset;
  std::vector<std::unique_ptr<CNxSurface>> autotiles;
  std::unique_ptr<Table> map, priorities, flash;
  TilemapSpec spec;

  BlockMap(uint32_t seed, std::mt19937& rng) {
    tileset = BlockPicture(256, 32 * 12, rng);
    const int widths[7] = {96, 384, 288, 128, 64, 50, 96};
    const int heights[7] = {128, 128, 128, 32, 128, 70, 128};
    spec.tileset = tileset.get();
    for (int i = 0; i < 7; ++i) {
      autotiles.push_back(BlockPicture(widths[i], heights[i], rng));
      spec.autotiles[i] = autotiles.back().get();
    }
    const int xsize = 5 + static_cast<int>(rng() % 40), ysize = 3 + static_cast<int>(rng() % 30);
    map = NewTable(3, xsize, ysize, 1 + static_cast<int>(seed % 3));
    for (int i = 0; i < map->count(); ++i) {
      const uint32_t k = rng() % 8;
      map->cells()[i] = static_cast<int16_t>(k < 2 ? 0 : k < 4 ? 48 + rng() % 336 : 384 + rng() % 104);
    }
    priorities = NewTable(1, 488);
    for (int i = 0; i < 488; ++i) priorities->cells()[i] = static_cast<int16_t>(rng() % 4 == 0 ? rng() % 7 : 0);
    flash = NewTable(2, 9, 7);
    spec.map = map.get();
    spec.priorities = priorities.get();
    spec.flash = seed % 2 ? flash.get() : nullptr;
  }

  // One of the changes a map goes through between two frames, by `choice`:
  // 0–2 scrolled by a pixel or two, the way a map walks; 3 jumped far; 4 a
  // cell and a priority changed; 5 a flash changed. False for any other
  // choice, which the caller makes its own.
  bool Change(uint32_t choice, std::mt19937& rng) {
    switch (choice) {
      case 0: case 1: case 2:
        spec.x += static_cast<int>(rng() % 5) - 2;
        spec.y += static_cast<int>(rng() % 5) - 2;
        return true;
      case 3:
        spec.x = static_cast<int>(rng() % 4000) - 2000;
        spec.y = static_cast<int>(rng() % 4000) - 2000;
        return true;
      case 4: {
        const int at = static_cast<int>(rng() % static_cast<uint32_t>(map->count()));
        map->cells()[at] = static_cast<int16_t>(rng() % 2 ? 48 + rng() % 336 : 384 + rng() % 104);
        priorities->cells()[rng() % 488] = static_cast<int16_t>(rng() % 6);
        return true;
      }
      case 5:
        flash->cells()[rng() % 63] = static_cast<int16_t>(rng() % 3 ? rng() % 0x1000 : 0);
        return true;
      default:
        return false;
    }
  }
};

void RenderOver(CNxSprite& root, CNxSurface& target, const CNxSurface& background, bool strips) {
  CopyInto(target, background);
  if (!strips) {
    root.RenderTree(&target, 0, 0, &kScreen);
    return;
  }
  for (int y = 0; y < kH; y += 8) {
    const NxRect strip{0, y, kW, y + 8};
    root.RenderTree(&target, 0, y, &strip);
  }
}

TEST(KvTilemap, KeptGroundCellsDrawWhatTheTilesDraw) {
  // Two tilemaps on the same data, one drawing its ground tile by tile;
  // scrolled, animated, flashed and edited at random, every frame of both
  // must equal each other and the per-pixel painter.
  for (uint32_t seed = 1; seed <= 5; ++seed) {
    std::mt19937 rng(seed);
    BlockMap m(seed, rng);
    TilemapSpec& spec = m.spec;
    auto background = RandomSurface(kW, kH, rng);

    CNxSprite kept_root{nullptr}, plain_root{nullptr};
    kept_root.SetRect(&kScreen);
    plain_root.SetRect(&kScreen);
    auto kept = std::make_unique<CKvTilemap>(&kept_root, nullptr);
    auto plain = std::make_unique<CKvTilemap>(&plain_root, nullptr);
    plain->SetGroundCacheEnabled(false);
    Apply(*kept, spec);
    Apply(*plain, spec);
    auto kept_frame = NewSurface(kW, kH), plain_frame = NewSurface(kW, kH), expected = NewSurface(kW, kH);
    for (int step = 0; step < 80; ++step) {
      const uint32_t choice = rng() % 8;
      if (!m.Change(choice, rng) && choice == 6) {
        // A pixel written into a tile that is not wholly transparent.
        const int id = 384 + static_cast<int>(rng() % 96);
        if (kept->tile_class(id) != CKvTilemap::kTransparent) {
          const int n = id - 384;
          m.tileset->Row32((n / 8) * 32 + static_cast<int>(rng() % 32))[(n % 8) * 32 + rng() % 32] = RandomPixel(rng);
          CKvTilemap::SurfaceWritten(m.tileset.get());
        }
      }
      for (CKvTilemap* t : {kept.get(), plain.get()}) {
        t->SetOx(static_cast<int32_t>(spec.x));
        t->SetOy(static_cast<int32_t>(spec.y));
      }
      const uint32_t updates = rng() % 6;
      Animate(*kept, spec, updates);
      for (uint32_t i = 0; i < updates; ++i) plain->Update();
      const bool strips = rng() % 4 != 0;
      RenderOver(kept_root, *kept_frame, *background, strips);
      RenderOver(plain_root, *plain_frame, *background, strips);
      ASSERT_EQ(Diff(*kept_frame, *plain_frame), "") << "seed " << seed << " step " << step;
      CopyInto(*expected, *background);
      RefDrawTilemap(*expected, spec, kScreen);
      ASSERT_EQ(Diff(*kept_frame, *expected), "") << "seed " << seed << " step " << step;
    }
  }
}

TEST(KvTilemap, OverTheScreensBackgroundColourTheGroundIsAsOverAFilledFrame) {
  // The ground under the screen, which fills its strips with the background
  // colour, keeps its cells blended over that colour and copies them. A
  // twin drawing its ground tile by tile under a plain root over a frame
  // filled beforehand, and the per-pixel painter, must show the same frames
  // while the map scrolls, animates, flashes, is edited, the colour changes
  // and another picture lies under the ground now and then; the last seeds
  // with the tilemaps in viewports (which draw nothing themselves).
  platform::SetHeadless(true);
  for (uint32_t seed = 21; seed <= 25; ++seed) {
    const bool in_viewport = seed >= 24;
    std::mt19937 rng(seed);
    BlockMap m(seed, rng);
    TilemapSpec& spec = m.spec;
    auto picture = RandomSurface(200, 100, rng);

    auto platform_window = platform::Window::Create("tilemap test", kW, kH);
    engine::CNxScreen screen;
    ASSERT_TRUE(screen.Attach(platform_window.get()));
    screen.EnableTracking(false);
    auto frame = NewSurface(kW, kH);
    engine::NxPaintTarget* dc = frame->GetDC();
    CNxSprite plain_root{nullptr};
    plain_root.SetRect(&kScreen);
    // The other picture goes in first: at equal z it lies under the ground.
    engine::CNxSurfaceSprite* others[2] = {new engine::CNxSurfaceSprite(&screen),
                                           new engine::CNxSurfaceSprite(&plain_root)};
    engine::NxBlt blt;
    blt.flags = engine::NXBLT_SRCALPHA;
    for (auto* o : others) {
      o->SetSurface(picture.get(), nullptr);
      o->SetBlt(&blt, true);
    }
    std::unique_ptr<CKvViewport> viewports[2];
    if (in_viewport) {
      viewports[0] = std::make_unique<CKvViewport>(&screen);
      viewports[1] = std::make_unique<CKvViewport>(&plain_root);
      for (auto& v : viewports) {
        v->SetViewRect(16, 8, 600, 460);
        if (seed % 2 == 0) v->SetTone(KvTone{30, -20, 10, 0});
      }
    }
    // An empty panorama and a sprite without a picture under the map, as a
    // game's map scene has them: they draw nothing.
    std::unique_ptr<CKvPlane> panoramas[2];
    std::unique_ptr<CKvSprite> empty_sprites[2];
    for (int i = 0; i < 2; ++i) {
      CNxSprite* parent = in_viewport ? static_cast<CNxSprite*>(viewports[i].get())
                                      : i == 0 ? static_cast<CNxSprite*>(&screen) : &plain_root;
      panoramas[i] = std::make_unique<CKvPlane>(parent);
      panoramas[i]->SetZ(-1000);
      empty_sprites[i] = std::make_unique<CKvSprite>(parent);
      empty_sprites[i]->SetZ(-10);
    }
    auto kept = std::make_unique<CKvTilemap>(in_viewport ? viewports[0].get() : static_cast<CNxSprite*>(&screen),
                                             nullptr);
    auto plain = std::make_unique<CKvTilemap>(
        in_viewport ? viewports[1].get() : static_cast<CNxSprite*>(&plain_root), nullptr);
    plain->SetGroundCacheEnabled(false);
    Apply(*kept, spec);
    Apply(*plain, spec);
    auto plain_frame = NewSurface(kW, kH), expected = NewSurface(kW, kH);
    uint32_t background = 0xFF000000u | (rng() & 0xFFFFFFu);
    for (int step = 0; step < 60; ++step) {
      const uint32_t choice = rng() % 8;
      if (!m.Change(choice, rng) && choice == 6) {
        background = (rng() % 3 ? 0xFF000000u : (1 + rng() % 255) << 24) | (rng() & 0xFFFFFFu);
      }
      const bool other = rng() % 4 == 0;
      const int other_x = static_cast<int>(rng() % 600) - 50, other_y = static_cast<int>(rng() % 460) - 50;
      for (auto* o : others) {
        o->SetVisible(other);
        o->SetPos(other_x, other_y);
      }
      for (CKvTilemap* t : {kept.get(), plain.get()}) {
        t->SetOx(static_cast<int32_t>(spec.x));
        t->SetOy(static_cast<int32_t>(spec.y));
      }
      const uint32_t updates = rng() % 6;
      Animate(*kept, spec, updates);
      for (uint32_t i = 0; i < updates; ++i) plain->Update();
      screen.SetBackgroundColor(background);
      // Two frames as a game draws them: the colour is taken on the second.
      for (int again = 0; again < 2; ++again) {
        ASSERT_TRUE(screen.Present(dc, true, false));
        plain_frame->FillRect(nullptr, background);
        for (int y = 0; y < kH; y += 8) {
          const NxRect strip{0, y, kW, y + 8};
          plain_root.RenderTree(plain_frame.get(), 0, y, &strip);
        }
        ASSERT_EQ(Diff(*frame, *plain_frame), "") << "seed " << seed << " step " << step << " again " << again;
        if (!other && !in_viewport) {
          expected->FillRect(nullptr, background);
          RefDrawTilemap(*expected, spec, kScreen);
          ASSERT_EQ(Diff(*frame, *expected), "") << "seed " << seed << " step " << step;
        }
      }
    }
    EXPECT_GT(kept->flat_ground_draws(), 0) << "seed " << seed;
    EXPECT_EQ(plain->flat_ground_draws(), 0);
    kept.reset();
    plain.reset();
    for (auto& p : panoramas) p.reset();
    for (auto& e : empty_sprites) e.reset();
    for (auto& v : viewports) v.reset();
    frame->ReleaseDC();
    screen.Detach();
  }
}

TEST(KvTilemap, WrittenBitmapPixelsReachTheKeptGround) {
  // The game writes into its tileset (set_pixel gives no change notice):
  // the next frame shows the new pixel, not the one kept from before.
  auto tileset = TestTileset(1);
  auto map = NewTable(2, 21, 16);
  for (int i = 0; i < map->count(); ++i) map->cells()[i] = 385;
  Scene scene;
  auto tm = std::make_unique<CKvTilemap>(&scene.root, nullptr);
  tm->SetTileset(tileset.get());
  tm->SetMapData(map.get());
  scene.Render();
  const uint32_t before = scene.At(32 + 5, 7);
  tileset->Row32(7)[32 + 5] = 0xFF123456u;
  NotifyBitmapWritten(tileset.get());
  scene.Render();
  EXPECT_NE(scene.At(32 + 5, 7), before);
  EXPECT_EQ(scene.At(32 + 5, 7), 0xFF123456u);
  EXPECT_EQ(scene.At(5, 7), 0xFF123456u);
}

TEST(KvTilemap, AFrameOfTheScreenReadsTheMapAsItIsThen) {
  // The screen paints a frame strip by strip as one render pass: the rows
  // read once in it must be read again in the next frame, after the game
  // changed map cells, priorities and flashes.
  platform::SetHeadless(true);
  auto window = platform::Window::Create("tilemap test", kW, kH);
  engine::CNxScreen screen;
  ASSERT_TRUE(screen.Attach(window.get()));
  screen.SetBackgroundColor(kBlack);
  screen.EnableTracking(false);
  auto frame = std::make_unique<CNxSurface>(32);
  frame->Create(kW, -kH);
  engine::NxPaintTarget* dc = frame->GetDC();
  RandomMap m(11, 30, 20, 3);
  auto expected = NewSurface(kW, kH);
  {
    CKvTilemap tm(&screen, nullptr);
    Apply(tm, m.spec);
    std::mt19937 rng(11);
    for (int step = 0; step < 12; ++step) {
      m.map->cells()[rng() % static_cast<uint32_t>(m.map->count())] = static_cast<int16_t>(384 + rng() % 70);
      m.priorities->cells()[rng() % 440] = static_cast<int16_t>(rng() % 6);
      m.flash->cells()[rng() % 35] = static_cast<int16_t>(rng() % 0x1000);
      m.spec.x += 3;
      m.spec.y -= 5;
      tm.SetOx(static_cast<int32_t>(m.spec.x));
      tm.SetOy(static_cast<int32_t>(m.spec.y));
      Animate(tm, m.spec, 3);
      ASSERT_TRUE(screen.Present(dc, true, false));
      expected->FillRect(nullptr, kBlack);
      RefDrawTilemap(*expected, m.spec, kScreen);
      ASSERT_EQ(Diff(*frame, *expected), "") << "step " << step;
    }
  }
  frame->ReleaseDC();
  screen.Detach();
}

TEST(KvTilemap, MapRepeatsInBothDirections) {
  // A 10 × 10 map whose tiles name their column: ox 0 shows columns 0..9,
  // 0..9, 0; ox −32 shows column 9 first.
  auto tileset = TestTileset(2);
  auto map = NewTable(2, 10, 10);
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 10; ++x) *map->At(x, y, 0) = static_cast<int16_t>(384 + x);
  }
  Scene scene;
  auto tm = std::make_unique<CKvTilemap>(&scene.root, nullptr);
  TilemapSpec spec;
  spec.tileset = tileset.get();
  spec.map = map.get();
  Apply(*tm, spec);
  scene.Render();
  const auto column_at = [&](int c) { return static_cast<int>((scene.At(32 * c + 1, 1) >> 10) & 0x3FFF); };
  for (int c = 0; c < 20; ++c) EXPECT_EQ(column_at(c), c % 10) << c;
  tm->SetOx(-32);
  EXPECT_EQ(tm->origin_column(), 9);
  scene.Render();
  EXPECT_EQ(column_at(0), 9);
  EXPECT_EQ(column_at(1), 0);
  tm->SetOx(-5);
  tm->SetOy(-40);
  EXPECT_EQ(tm->origin_column(), 9);
  EXPECT_EQ(tm->origin_row(), 8);
  EXPECT_EQ(tm->ground_sprite()->GetX(), -27);
  EXPECT_EQ(tm->ground_sprite()->GetY(), -24);
  spec.x = -5;
  spec.y = -40;
  EXPECT_EQ(scene.Check(spec), "");
}

TEST(KvTilemap, PriorityLayersTakeTheirZFromTheScreenRow) {
  auto map = NewTable(2, 30, 30);
  Scene scene;
  auto tm = std::make_unique<CKvTilemap>(&scene.root, nullptr);
  tm->SetMapData(map.get());
  // A priority-p tile whose top is at screen y 64 lies on layer 2 + p at
  // z 64 + 32 + 32 × p: 128 for priority 1, 256 for priority 5.
  EXPECT_EQ(tm->layer_sprite(3)->GetZ(), 128);
  EXPECT_EQ(tm->layer_sprite(7)->GetZ(), 256);
  for (int i = 0; i < 21; ++i) EXPECT_EQ(tm->layer_sprite(i)->GetY(), 32 * i - 160);
  tm->SetOy(10);
  EXPECT_EQ(tm->layer_sprite(3)->GetZ(), 118);
  EXPECT_EQ(tm->layer_sprite(3)->GetY(), 96 - 160 - 10);
  tm->SetOy(-10);
  EXPECT_EQ(tm->layer_sprite(3)->GetZ(), 128 - 22);
  tm->SetOy(INT32_MIN);
  EXPECT_EQ(tm->layer_sprite(20)->GetZ(), 32 * 20 + 32);
  // In a viewport scrolled by 100 the z follow the tilemap's own oy.
  auto viewport = std::make_unique<CKvViewport>(&scene.root);
  viewport->SetViewRect(0, 0, kW, kH);
  auto inside = std::make_unique<CKvTilemap>(viewport.get(), nullptr);
  inside->SetMapData(map.get());
  viewport->SetOrigin(0, 100);
  EXPECT_EQ(inside->origin_row(), 3);
  EXPECT_EQ(inside->ground_sprite()->GetY(), -4);
  EXPECT_EQ(inside->layer_sprite(0)->GetZ(), 32 + 96);
  // Beyond the 32-bit range the z are held at its end.
  viewport->SetOrigin(0, INT32_MAX);
  inside->SetOy(INT32_MIN);
  EXPECT_EQ(inside->layer_sprite(0)->GetZ(), INT32_MAX);
  inside.reset();
}

TEST(KvTilemap, SpriteMovingDownPassesBehindAndInFrontOfPriorityTiles) {
  // A priority-1 tile at row 5, column 3 (z 32 × 6 + 32 = 224); a sprite
  // 32 × 64 whose z is its bottom (y + 64), as characters have, walks down
  // over it. It is drawn on top once its bottom has passed the tile's by
  // 32 pixels: at z 224 (equal) the sprite, made later, is on top.
  auto tileset = TestTileset(2);
  auto map = NewTable(2, 21, 16);
  *map->At(3, 5, 0) = 384 + 9;
  auto priorities = NewTable(1, 400);
  priorities->cells()[384 + 9] = 1;
  auto white = NewSurface(32, 64);
  white->FillRect(nullptr, 0xFFFFFFFFu);
  Scene scene;
  auto tm = std::make_unique<CKvTilemap>(&scene.root, nullptr);
  tm->SetTileset(tileset.get());
  tm->SetMapData(map.get());
  tm->SetPriorities(priorities.get());
  auto sprite = std::make_unique<CKvSprite>(&scene.root);
  sprite->SetSurface(white.get(), nullptr);
  sprite->SetX(96);
  const uint32_t tile = tileset->Row32(32 + 20)[32 + 10];
  int behind = 0, in_front = 0;
  for (int y = 100; y <= 200; y += 4) {
    sprite->SetY(y);
    sprite->SetZ(y + 64);
    scene.Render();
    // Pixel (106, 180) lies in the tile; the sprite covers it from y 117 to 180.
    if (y > 180 || y + 64 <= 180) {
      EXPECT_EQ(scene.At(106, 180), tile) << y;
    } else if (y + 64 >= 224) {
      ++in_front;
      EXPECT_EQ(scene.At(106, 180), 0xFFFFFFFFu) << "in front at y " << y;
    } else {
      ++behind;
      EXPECT_EQ(scene.At(106, 180), tile) << "behind at y " << y;
    }
    // The sprite's own pixels outside the tile always show.
    if (y + 64 > 200 && y <= 200) {
      EXPECT_EQ(scene.At(106, 200), 0xFFFFFFFFu) << y;
    }
  }
  EXPECT_EQ(behind, 10);
  EXPECT_EQ(in_front, 6);
  // Scrolling moves the threshold with the tile: oy 8 puts the tile's top
  // at 152 and its z at 216.
  tm->SetOy(8);
  EXPECT_EQ(tm->layer_sprite(6)->GetZ(), 216);
  sprite->SetY(184 - 64);
  sprite->SetZ(184);
  scene.Render();
  EXPECT_EQ(scene.At(106, 180), tileset->Row32(32 + 28)[32 + 10]) << "behind";
  sprite->SetZ(216);
  scene.Render();
  EXPECT_EQ(scene.At(106, 180), 0xFFFFFFFFu) << "in front";
}

TEST(KvTilemap, FlashPulsesOverThirtyTwoUpdates) {
  auto tileset = TestTileset(1);
  auto map = NewTable(2, 4, 4);
  auto flash = NewTable(2, 4, 4);
  for (int i = 0; i < 16; ++i) map->cells()[i] = 384;
  flash->cells()[0] = 0xF00;       // red only
  flash->cells()[1] = 0x123;
  flash->cells()[2] = -1;          // never flashes
  flash->cells()[3] = 0;
  Scene scene;
  auto tm = std::make_unique<CKvTilemap>(&scene.root, nullptr);
  tm->SetTileset(tileset.get());
  tm->SetMapData(map.get());
  tm->SetFlashData(flash.get());
  const uint32_t base = tileset->Row32(3)[3];
  const int multipliers[8] = {4, 5, 6, 7, 8, 7, 6, 5};
  for (uint32_t counter = 0; counter < 40; ++counter) {
    scene.Render();
    const int m = multipliers[(counter / 4) % 8];
    const uint32_t red = std::min<uint32_t>(255, ((base >> 16) & 255) + 15 * static_cast<uint32_t>(m));
    ASSERT_EQ(scene.At(3, 3), (base & 0xFF00FFFFu) | red << 16) << counter;
    ASSERT_EQ(scene.At(32 + 3, 3),
              engine::NxPack(std::min<uint32_t>(255, (base & 255) + 3u * m),
                             std::min<uint32_t>(255, ((base >> 8) & 255) + 2u * m),
                             std::min<uint32_t>(255, ((base >> 16) & 255) + 1u * m), 255))
        << counter;
    ASSERT_EQ(scene.At(64 + 3, 3), base);
    ASSERT_EQ(scene.At(96 + 3, 3), base);
    tm->Update();
  }
  // Red 60 above the tile at the pulse's low point, 120 at its peak.
  EXPECT_EQ(15 * multipliers[0], 60);
  EXPECT_EQ(15 * multipliers[4], 120);
  // No flash data: no flash.
  tm->SetFlashData(nullptr);
  scene.Render();
  EXPECT_EQ(scene.At(3, 3), base);
}

TEST(KvTilemap, ViewportScrollsTheMapAndClipsIt) {
  RandomMap m(42, 12, 9, 3);
  Scene scene;
  auto viewport = std::make_unique<CKvViewport>(&scene.root);
  viewport->SetViewRect(0, 0, kW, kH);
  auto tm = std::make_unique<CKvTilemap>(viewport.get(), nullptr);
  Apply(*tm, m.spec);
  viewport->SetOrigin(0, 100);
  m.spec.y = 100;
  EXPECT_EQ(scene.Check(m.spec), "");
  viewport->SetOrigin(-77, 13);
  tm->SetOx(5);
  m.spec.x = 5 - 77;
  m.spec.y = 13;
  EXPECT_EQ(scene.Check(m.spec), "");
  // A smaller viewport shows its part of the same map at its corner.
  viewport->SetViewRect(100, 50, 200, 100);
  scene.Render();
  std::unique_ptr<CNxSurface> part = NewSurface(kW, kH);
  part->FillRect(nullptr, kBlack);
  RefDrawTilemap(*part, m.spec, NxRect{0, 0, 200, 100});
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const bool inside = x >= 100 && x < 300 && y >= 50 && y < 150;
      const uint32_t expected = inside ? part->Row32(y - 50)[x - 100] : kBlack;
      ASSERT_EQ(scene.At(x, y), expected) << x << ", " << y;
    }
  }
  tm.reset();
}

TEST(KvTilemap, HiddenTilemapDrawsNothing) {
  RandomMap m(3, 10, 10, 3);
  Scene scene;
  auto tm = std::make_unique<CKvTilemap>(&scene.root, nullptr);
  Apply(*tm, m.spec);
  tm->SetVisible(false);
  scene.Render();
  for (int y = 0; y < kH; y += 7) {
    for (int x = 0; x < kW; x += 7) ASSERT_EQ(scene.At(x, y), kBlack);
  }
  tm->SetVisible(true);
  EXPECT_EQ(scene.Check(m.spec), "");
}

TEST(KvTilemap, ReadsATableResizedAfterItWasAssigned) {
  RandomMap m(7, 30, 30, 3);
  Scene scene;
  auto tm = std::make_unique<CKvTilemap>(&scene.root, nullptr);
  Apply(*tm, m.spec);
  m.spec.x = 600;
  m.spec.y = 700;
  tm->SetOx(600);
  tm->SetOy(700);
  ASSERT_EQ(scene.Check(m.spec), "");
  // Shrunk: the origin found for the larger map lies outside the new one,
  // and the old cells are freed; the next frame reads the new cells.
  ASSERT_EQ(m.map->Resize(3, 4, 3, 2), Table::Status::kOk);
  ASSERT_EQ(m.flash->Resize(2, 2, 1, 1), Table::Status::kOk);
  ASSERT_EQ(m.priorities->Resize(1, 100, 1, 1), Table::Status::kOk);
  scene.Render();
  tm->Update();  // re-placed against the new sizes
  m.spec.animation = 1;
  EXPECT_EQ(scene.Check(m.spec), "");
  ASSERT_EQ(m.map->Resize(3, 50, 40, 3), Table::Status::kOk);
  tm->Update();
  m.spec.animation = 2;
  EXPECT_EQ(scene.Check(m.spec), "");
  // Emptied: treated as no map.
  ASSERT_EQ(m.map->Resize(3, 0, 40, 3), Table::Status::kOk);
  ASSERT_EQ(m.priorities->Resize(1, 0, 1, 1), Table::Status::kOk);
  ASSERT_EQ(m.flash->Resize(2, 3, 0, 1), Table::Status::kOk);
  tm->Update();
  scene.Render();
  EXPECT_EQ(scene.At(100, 100), kBlack);
}

TEST(KvTilemap, WrongShapesIdsAndBitmapsDrawWhatFitsAndNothingElse) {
  // Tables of every dimension and size, ids beyond every range, a tileset
  // smaller than a tile, one narrower than 8 tiles, autotiles of odd sizes:
  // the render equals the reference, which reads only inside the bitmaps.
  struct Shape {
    int dims, x, y, z;
  };
  const Shape shapes[] = {{1, 5, 1, 1}, {2, 1, 1, 1}, {3, 3, 2, 7}, {3, 4, 4, 0}, {2, 0, 5, 1}, {3, 2, 300, 1}};
  const int16_t ids[] = {-32768, -1, 0, 47, 48, 95, 383, 384, 391, 392, 500, 32767};
  const int tilesets[][2] = {{16, 16}, {200, 64}, {256, 31}, {256, 40}, {300, 96}};
  for (const Shape& shape : shapes) {
    for (const auto& ts : tilesets) {
      auto map = NewTable(shape.dims, shape.x, shape.y, shape.z);
      for (int i = 0; i < map->count(); ++i) map->cells()[i] = ids[i % 12];
      // Two rows: only the first counts.
      auto priorities = NewTable(2, 400, 2);
      priorities->cells()[392] = 2;
      priorities->cells()[48] = 1;
      priorities->cells()[400 + 384] = 5;
      auto flash = NewTable(1, 3);
      flash->cells()[0] = 0x0F0;
      auto tileset = NewSurface(ts[0], ts[1]);
      for (int y = 0; y < ts[1]; ++y) {
        for (int x = 0; x < ts[0]; ++x) tileset->Row32(y)[x] = 0xFF000000u | static_cast<uint32_t>(y << 9 | x);
      }
      auto small = TestAutotile(0, 1, 1);
      auto odd = TestAutotile(1, 95, 127);
      TilemapSpec spec;
      spec.tileset = tileset.get();
      spec.autotiles[0] = small.get();
      spec.autotiles[1] = odd.get();
      spec.map = map.get();
      spec.flash = flash.get();
      spec.priorities = priorities.get();
      spec.x = -3;
      spec.y = 1;
      Scene scene;
      auto tm = std::make_unique<CKvTilemap>(&scene.root, nullptr);
      Apply(*tm, spec);
      ASSERT_EQ(scene.Check(spec), "") << shape.dims << ": " << shape.x << " × " << shape.y << " × " << shape.z
                                       << ", tileset " << ts[0] << " × " << ts[1];
    }
  }
}

TEST(KvTilemap, NoMapDrawsNothingAndPlacesNothing) {
  auto tileset = TestTileset(2);
  Scene scene;
  auto tm = std::make_unique<CKvTilemap>(&scene.root, tileset.get());
  tm->SetOx(50);
  tm->Update();
  scene.Render();
  EXPECT_EQ(scene.At(0, 0), kBlack);
  EXPECT_EQ(tm->ground_sprite()->GetX(), 0);
  EXPECT_EQ(tm->animation_counter(), 1u);
}

TEST(KvTilemap, GroundDrawsOnlyTheRowsOfTheAreaItIsAsked) {
  auto tileset = TestTileset(1);
  auto map = NewTable(2, 21, 16);
  for (int i = 0; i < map->count(); ++i) map->cells()[i] = 385;
  Scene scene;
  auto tm = std::make_unique<CKvTilemap>(&scene.root, nullptr);
  tm->SetTileset(tileset.get());
  tm->SetMapData(map.get());
  // Drawn directly, without the tree's clipping: an area in row 2 only
  // touches the rows that meet it, the columns too.
  auto target = NewSurface(672, 512);
  const NxRect area{40, 70, 100, 90};
  tm->ground_sprite()->Draw(target.get(), area);
  for (int y = 0; y < 512; ++y) {
    for (int x = 0; x < 672; ++x) {
      const bool drawn = y >= 64 && y < 96 && x >= 32 && x < 128;
      ASSERT_EQ(target->Row32(y)[x] != 0, drawn) << x << ", " << y;
    }
  }
}

// Collects the screen areas the tree reports.
struct Areas : engine::NxDrawLocal::CNxUpdateRegion {
  std::vector<NxRect> rects;
  void AddRect(const NxRect& r) override { rects.push_back(r); }
  bool Covers(int x, int y) const {
    for (const NxRect& r : rects) {
      if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
    }
    return false;
  }
};

TEST(KvTilemap, UpdateMarksChangedAnimatedAndFlashingCells) {
  auto tileset = TestTileset(1);
  auto still = TestAutotile(0, 96);
  auto moving = TestAutotile(1, 192);
  auto map = NewTable(2, 21, 16);
  for (int i = 0; i < map->count(); ++i) map->cells()[i] = 384;
  *map->At(2, 2, 0) = 48;       // one frame: still
  *map->At(5, 5, 0) = 96 + 7;   // two frames: animated
  auto flash = NewTable(2, 21, 16);
  *flash->At(10, 10, 0) = 0x00F;
  Scene scene;
  auto tm = std::make_unique<CKvTilemap>(&scene.root, nullptr);
  tm->SetTileset(tileset.get());
  tm->SetAutotile(0, still.get());
  tm->SetAutotile(1, moving.get());
  tm->SetMapData(map.get());
  tm->SetFlashData(flash.get());
  tm->Update();  // fills the cache: everything changed
  scene.root.CollectUpdates(nullptr, false);
  const auto collect = [&] {
    Areas areas;
    scene.root.CollectUpdates(&areas, false);
    return areas;
  };
  tm->Update();  // counter 2
  Areas a = collect();
  EXPECT_TRUE(a.Covers(5 * 32 + 1, 5 * 32 + 1));
  EXPECT_FALSE(a.Covers(2 * 32 + 1, 2 * 32 + 1));
  EXPECT_FALSE(a.Covers(10 * 32 + 1, 10 * 32 + 1)) << "flashes are refreshed every fourth update";
  EXPECT_FALSE(a.Covers(15 * 32 + 1, 2 * 32 + 1));
  tm->Update();
  collect();
  tm->Update();  // counter 4
  a = collect();
  EXPECT_TRUE(a.Covers(10 * 32 + 1, 10 * 32 + 1));
  // A changed id marks its cell; a cell that stops flashing is marked once
  // more at the next multiple of four, then no longer.
  *map->At(15, 2, 0) = 390;
  *flash->At(10, 10, 0) = 0;
  for (int i = 0; i < 3; ++i) {
    tm->Update();
    a = collect();
    EXPECT_EQ(a.Covers(15 * 32 + 1, 2 * 32 + 1), i == 0) << i;
    EXPECT_FALSE(a.Covers(10 * 32 + 1, 10 * 32 + 1)) << i;
  }
  tm->Update();  // counter 8
  a = collect();
  EXPECT_TRUE(a.Covers(10 * 32 + 1, 10 * 32 + 1));
  for (int i = 0; i < 4; ++i) tm->Update();
  a = collect();
  EXPECT_FALSE(a.Covers(10 * 32 + 1, 10 * 32 + 1));
}

TEST(KvTilemap, ClassifiesTilesetTilesOnce) {
  // Row 0 opaque, row 1 half transparent (mixed), row 2 clear; a partial
  // last row is not classified; a narrow tileset not at all.
  auto tileset = NewSurface(256, 32 * 3 + 20);
  for (int y = 0; y < tileset->GetHeight(); ++y) {
    for (int x = 0; x < 256; ++x) {
      uint32_t alpha = y < 32 ? 255 : y < 64 ? (x % 2 ? 255 : 0) : 0;
      tileset->Row32(y)[x] = alpha << 24 | 0x123456u;
    }
  }
  tileset->Row32(70)[40] = 0x01000000u;  // one pixel in tile 17
  Scene scene;
  auto tm = std::make_unique<CKvTilemap>(&scene.root, nullptr);
  tm->SetTileset(tileset.get());
  EXPECT_EQ(tm->tile_class(384), CKvTilemap::kOpaque);
  EXPECT_EQ(tm->tile_class(391), CKvTilemap::kOpaque);
  EXPECT_EQ(tm->tile_class(392), 0);
  EXPECT_EQ(tm->tile_class(400), CKvTilemap::kTransparent);
  EXPECT_EQ(tm->tile_class(401), 0);
  EXPECT_EQ(tm->tile_class(408), 0) << "partial row";
  EXPECT_EQ(tm->tile_class(383), 0);
  auto narrow = NewSurface(255, 64);
  tm->SetTileset(narrow.get());
  EXPECT_EQ(tm->tile_class(400), 0);
  tm->SetTileset(nullptr);
  EXPECT_EQ(tm->tile_class(384), 0);
}

TEST(KvTilemap, ReleasedBitmapsLeaveTheirSlots) {
  RandomMap m(5, 10, 10, 3);
  Scene scene;
  auto tm = std::make_unique<CKvTilemap>(&scene.root, nullptr);
  Apply(*tm, m.spec);
  CKvTilemap::ReleaseSurface(m.tileset.get());
  CKvTilemap::ReleaseSurface(m.autotiles[2].get());
  EXPECT_EQ(tm->tileset(), nullptr);
  EXPECT_EQ(tm->autotile(2), nullptr);
  EXPECT_EQ(tm->autotile(1), m.autotiles[1].get());
  m.tileset.reset();
  m.autotiles[2].reset();
  m.spec.tileset = nullptr;
  m.spec.autotiles[2] = nullptr;
  EXPECT_EQ(scene.Check(m.spec), "");
}

TEST(KvTilemap, JoinsAndLeavesTheList) {
  Scene scene;
  const size_t before = CKvTilemap::Live().size();
  {
    CKvTilemap tm(&scene.root, nullptr);
    EXPECT_EQ(CKvTilemap::Live().size(), before + 1);
    EXPECT_EQ(scene.root.GetChildren().size(), 22u);
  }
  EXPECT_EQ(CKvTilemap::Live().size(), before);
  EXPECT_TRUE(scene.root.GetChildren().empty());
}

}  // namespace
}  // namespace marl::graphics::test
