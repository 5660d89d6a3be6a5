// Helpers shared by the engine tests: seeded random surfaces, pixel access
// and comparison, and a guard that forces a kernel level for one scope.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>
#include <memory>
#include <random>
#include <string>

#include "engine/nx_kernels.h"
#include "engine/nx_surface.h"

namespace marl::engine::test {

using NxDrawLocal::NxSimdLevel;

inline std::unique_ptr<CNxSurface> MakeSurface(int w, int h, int depth = 32) {
  auto s = std::make_unique<CNxSurface>(depth);
  EXPECT_TRUE(s->Create(w, h));
  return s;
}

inline uint32_t& Px(CNxSurface& s, int x, int y) { return s.Row32(y)[x]; }

// A random pixel whose alpha is 0, 255 or in between, a third each, so that
// every branch of the source-alpha kernels is taken.
inline uint32_t RandomPixel(std::mt19937& rng) {
  uint32_t p = rng();
  switch (rng() % 3) {
    case 0: return p & 0x00FFFFFFu;
    case 1: return p | 0xFF000000u;
    default: return p;
  }
}

inline void FillRandom(CNxSurface& s, std::mt19937& rng) {
  for (int y = 0; y < s.GetHeight(); ++y) {
    if (s.GetBitCount() == 32) {
      for (int x = 0; x < s.GetWidth(); ++x) Px(s, x, y) = RandomPixel(rng);
    } else {
      for (int x = 0; x < s.GetWidth(); ++x) s.Row(y)[x] = static_cast<uint8_t>(rng());
    }
  }
}

// Copies every pixel of `from` into `to` (same size and depth).
inline void CopyPixels(CNxSurface& to, const CNxSurface& from) {
  const int bpp = from.GetBitCount() / 8;
  for (int y = 0; y < from.GetHeight(); ++y) {
    std::memcpy(to.Row(y), from.Row(y), static_cast<size_t>(from.GetWidth() * bpp));
  }
}

// Empty when equal; otherwise a description of the first difference.
inline std::string FirstDifference(const CNxSurface& a, const CNxSurface& b) {
  const int bpp = a.GetBitCount() / 8;
  for (int y = 0; y < a.GetHeight(); ++y) {
    for (int x = 0; x < a.GetWidth() * bpp; x += bpp) {
      uint32_t pa = 0, pb = 0;
      std::memcpy(&pa, a.Row(y) + x, static_cast<size_t>(bpp));
      std::memcpy(&pb, b.Row(y) + x, static_cast<size_t>(bpp));
      if (pa != pb) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "pixel (%d, %d): %08x vs %08x", x / bpp, y, pa, pb);
        return buf;
      }
    }
  }
  return {};
}

class ScopedSimdLevel {
 public:
  explicit ScopedSimdLevel(NxSimdLevel level) : previous_(NxDrawLocal::NxGetSimdLevel()) {
    NxDrawLocal::NxSetSimdLevel(level);
  }
  ~ScopedSimdLevel() { NxDrawLocal::NxSetSimdLevel(previous_); }

 private:
  NxSimdLevel previous_;
};

// The vector levels this processor can run (the scalar level is the oracle).
inline std::vector<NxSimdLevel> VectorLevels() {
  std::vector<NxSimdLevel> levels{NxSimdLevel::kSse2};
  if (NxDrawLocal::NxCpuHasAvx2()) levels.push_back(NxSimdLevel::kAvx2);
  return levels;
}

}  // namespace marl::engine::test
