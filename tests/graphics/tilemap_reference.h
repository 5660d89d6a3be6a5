// The oracle of the tilemap pixel tests: the autotile layouts as a table of
// their own, test tilesets and autotiles whose every 16 × 16 piece has a
// colour of its own, and a plain per-pixel painter of a whole tilemap
// (ground, flash, priority tiles in order) written from the formulas.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>

#include "engine/nx_pixel.h"
#include "engine/nx_surface.h"
#include "sprite_reference.h"
#include "types/table.h"

namespace marl::graphics::test {

// (column, row) of each quarter (top-left, top-right, bottom-left,
// bottom-right) of each of the 48 patterns.
inline constexpr int kLayout[48][4][2] = {
    {{2, 4}, {3, 4}, {2, 5}, {3, 5}}, {{4, 0}, {3, 4}, {2, 5}, {3, 5}}, {{2, 4}, {5, 0}, {2, 5}, {3, 5}},
    {{4, 0}, {5, 0}, {2, 5}, {3, 5}}, {{2, 4}, {3, 4}, {2, 5}, {5, 1}}, {{4, 0}, {3, 4}, {2, 5}, {5, 1}},
    {{2, 4}, {5, 0}, {2, 5}, {5, 1}}, {{4, 0}, {5, 0}, {2, 5}, {5, 1}}, {{2, 4}, {3, 4}, {4, 1}, {3, 5}},
    {{4, 0}, {3, 4}, {4, 1}, {3, 5}}, {{2, 4}, {5, 0}, {4, 1}, {3, 5}}, {{4, 0}, {5, 0}, {4, 1}, {3, 5}},
    {{2, 4}, {3, 4}, {4, 1}, {5, 1}}, {{4, 0}, {3, 4}, {4, 1}, {5, 1}}, {{2, 4}, {5, 0}, {4, 1}, {5, 1}},
    {{4, 0}, {5, 0}, {4, 1}, {5, 1}}, {{0, 4}, {1, 4}, {0, 5}, {1, 5}}, {{0, 4}, {5, 0}, {0, 5}, {1, 5}},
    {{0, 4}, {1, 4}, {0, 5}, {5, 1}}, {{0, 4}, {5, 0}, {0, 5}, {5, 1}}, {{2, 2}, {3, 2}, {2, 3}, {3, 3}},
    {{2, 2}, {3, 2}, {2, 3}, {5, 1}}, {{2, 2}, {3, 2}, {4, 1}, {3, 3}}, {{2, 2}, {3, 2}, {4, 1}, {5, 1}},
    {{4, 4}, {5, 4}, {4, 5}, {5, 5}}, {{4, 4}, {5, 4}, {4, 1}, {5, 5}}, {{4, 0}, {5, 4}, {4, 5}, {5, 5}},
    {{4, 0}, {5, 4}, {4, 1}, {5, 5}}, {{2, 6}, {3, 6}, {2, 7}, {3, 7}}, {{4, 0}, {3, 6}, {2, 7}, {3, 7}},
    {{2, 6}, {5, 0}, {2, 7}, {3, 7}}, {{4, 0}, {5, 0}, {2, 7}, {3, 7}}, {{0, 4}, {5, 4}, {0, 5}, {5, 5}},
    {{2, 2}, {3, 2}, {2, 7}, {3, 7}}, {{0, 2}, {1, 2}, {0, 3}, {1, 3}}, {{0, 2}, {1, 2}, {0, 3}, {5, 1}},
    {{4, 2}, {5, 2}, {4, 3}, {5, 3}}, {{4, 2}, {5, 2}, {4, 1}, {5, 3}}, {{4, 6}, {5, 6}, {4, 7}, {5, 7}},
    {{4, 0}, {5, 6}, {4, 7}, {5, 7}}, {{0, 6}, {1, 6}, {0, 7}, {1, 7}}, {{0, 6}, {5, 0}, {0, 7}, {1, 7}},
    {{0, 2}, {5, 2}, {0, 3}, {5, 3}}, {{0, 2}, {1, 2}, {0, 7}, {1, 7}}, {{0, 6}, {5, 6}, {0, 7}, {5, 7}},
    {{4, 2}, {5, 2}, {4, 7}, {5, 7}}, {{0, 2}, {5, 2}, {0, 7}, {5, 7}}, {{0, 0}, {1, 0}, {0, 1}, {1, 1}},
};

// Pixel (x, y) of a test autotile of slot `slot`: opaque, naming the
// slot, the frame, the piece (column, row) and the place within the piece,
// so that a quarter taken from a wrong place shows.
inline uint32_t AutotilePixel(int slot, int x, int y) {
  const auto bits = [](int v, int shift) { return static_cast<uint32_t>(v) << shift; };
  return 0xFF000000u | bits(slot + 1, 17) | bits(x / 96, 14) | bits(y / 16, 11) | bits((x % 96) / 16, 8) |
         bits(x % 16, 4) | bits(y % 16, 0);
}

// An autotile bitmap of `frames` frames of 96 × 128 (or of any size).
inline std::unique_ptr<CNxSurface> TestAutotile(int slot, int width, int height = 128) {
  auto s = NewSurface(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) s->Row32(y)[x] = AutotilePixel(slot, x, y);
  }
  return s;
}

// A tileset of `rows` rows of 8 tiles; tile n's pixels name n and their
// place in the tile. Rows from `clear_from` on are half transparent.
inline std::unique_ptr<CNxSurface> TestTileset(int rows, int clear_from = 1 << 30) {
  auto s = NewSurface(256, 32 * rows);
  for (int y = 0; y < 32 * rows; ++y) {
    for (int x = 0; x < 256; ++x) {
      const uint32_t n = static_cast<uint32_t>((y / 32) * 8 + x / 32);
      const uint32_t alpha = y / 32 >= clear_from ? ((x + y) % 2 == 0 ? 0x00u : 0x80u) : 0xFFu;
      s->Row32(y)[x] = alpha << 24 | n << 10 | static_cast<uint32_t>((y % 32) << 5 | (x % 32));
    }
  }
  return s;
}

// Everything the painter needs to know of a tilemap.
struct TilemapSpec {
  const CNxSurface* tileset = nullptr;
  const CNxSurface* autotiles[7] = {};
  const types::Table* map = nullptr;
  const types::Table* flash = nullptr;
  const types::Table* priorities = nullptr;
  int64_t x = 0, y = 0;  // the tilemap's origin plus its viewport's
  uint32_t animation = 0;
};

inline int64_t RefMod(int64_t a, int64_t m) { return ((a % m) + m) % m; }

inline int RefPriority(const TilemapSpec& s, int id) {
  if (s.priorities == nullptr || id < 0 || id >= s.priorities->xsize() || id >= s.priorities->count()) return 0;
  return s.priorities->cells()[id];
}

// Blends tile `id` with its top-left at screen (px, py) into the target,
// pixel by pixel, within `clip`.
inline void RefDrawTile(CNxSurface& target, const TilemapSpec& s, int id, int64_t px, int64_t py, const NxRect& clip) {
  if (id < 48) return;
  for (int v = 0; v < 32; ++v) {
    for (int u = 0; u < 32; ++u) {
      const int64_t tx = px + u, ty = py + v;
      if (tx < clip.left || ty < clip.top || tx >= clip.right || ty >= clip.bottom) continue;
      const CNxSurface* from;
      int64_t sx, sy;
      if (id < 384) {
        from = s.autotiles[id / 48 - 1];
        if (from == nullptr) return;
        const int w = from->GetWidth(), h = from->GetHeight();
        const int frames = std::max(1, h > 32 ? w / 96 : w / 32);
        const int f = static_cast<int>((s.animation / 16) % static_cast<uint32_t>(frames));
        if (h > 32) {
          const int q = (v / 16) * 2 + u / 16;
          sx = 96 * f + 16 * kLayout[id % 48][q][0] + u % 16;
          sy = 16 * kLayout[id % 48][q][1] + v % 16;
        } else {
          sx = 32 * f + u;
          sy = v;
        }
      } else {
        from = s.tileset;
        if (from == nullptr) return;
        const int n = id - 384;
        sx = (n % 8) * 32 + u;
        sy = (n / 8) * 32 + v;
      }
      if (sx >= from->GetWidth() || sy >= from->GetHeight()) continue;
      const uint32_t p = from->Row32(static_cast<int>(sy))[sx];
      uint32_t& d = target.Row32(static_cast<int>(ty))[tx];
      d = engine::NxBlendPixel(0, d, p, p >> 24);
    }
  }
}

// Paints the tilemap onto the target (whose pixel (0, 0) is the tilemap's
// parent origin) within `clip`.
inline void RefDrawTilemap(CNxSurface& target, const TilemapSpec& s, const NxRect& clip) {
  const types::Table* map = s.map;
  if (map == nullptr || map->xsize() <= 0 || map->ysize() <= 0 || map->count() == 0) return;
  const int64_t xs = map->xsize(), ys = map->ysize();
  const int layers = std::min(map->zsize(), 3);
  const int64_t col0 = RefMod((s.x - RefMod(s.x, 32)) / 32, xs);
  const int64_t row0 = RefMod((s.y - RefMod(s.y, 32)) / 32, ys);
  const int64_t gx = -RefMod(s.x, 32), gy = -RefMod(s.y, 32);
  const int t = static_cast<int>((s.animation / 4) % 8);
  const int m = 4 + (t <= 4 ? t : 8 - t);
  auto id_at = [&](int r, int c, int z) {
    const int64_t mx = (col0 + c) % xs, my = (row0 + r) % ys;
    return static_cast<int>(map->cells()[mx + (z * ys + my) * xs]);
  };
  for (int r = 0; r < 16; ++r) {
    for (int c = 0; c < 21; ++c) {
      const int64_t px = gx + 32 * c, py = gy + 32 * r;
      for (int z = 0; z < layers; ++z) {
        const int id = id_at(r, c, z);
        if (RefPriority(s, id) == 0) RefDrawTile(target, s, id, px, py, clip);
      }
      if (s.flash != nullptr && s.flash->xsize() > 0 && s.flash->ysize() > 0 && s.flash->count() > 0) {
        const int64_t fx = (col0 + c) % s.flash->xsize(), fy = (row0 + r) % s.flash->ysize();
        const int value = s.flash->cells()[fx + fy * s.flash->xsize()];
        if (value > 0) {
          const int add[3] = {m * (value & 15), m * ((value >> 4) & 15), m * ((value >> 8) & 15)};
          for (int64_t y = std::max<int64_t>(py, clip.top); y < std::min<int64_t>(py + 32, clip.bottom); ++y) {
            for (int64_t x = std::max<int64_t>(px, clip.left); x < std::min<int64_t>(px + 32, clip.right); ++x) {
              uint32_t& d = target.Row32(static_cast<int>(y))[x];
              uint32_t out = d & 0xFF000000u;
              for (int i = 0; i < 3; ++i) {
                out |= static_cast<uint32_t>(std::min(255, static_cast<int>((d >> (8 * i)) & 255) + add[i]))
                       << (8 * i);
              }
              d = out;
            }
          }
        }
      }
    }
  }
  // Priority tiles: within a cell, higher priorities lie above lower ones;
  // tiles of different cells never overlap.
  for (int p = 1; p <= 5; ++p) {
    for (int r = 0; r < 16; ++r) {
      for (int c = 0; c < 21; ++c) {
        for (int z = 0; z < layers; ++z) {
          const int id = id_at(r, c, z);
          if (RefPriority(s, id) == p) RefDrawTile(target, s, id, gx + 32 * c, gy + 32 * r, clip);
        }
      }
    }
  }
}

}  // namespace marl::graphics::test
