// The per-pixel arithmetic of the engine, written as plain scalar functions.
//
// These functions are the reference every other path is measured against: the
// scalar span kernels are built from them, and the vector kernels must give
// the same bits. Pixels are 0xAARRGGBB words; channel 0 is blue, 3 is alpha.
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/nx_tables.h"

namespace marl::engine {

static inline uint32_t NxChannel(uint32_t px, int i) { return (px >> (8 * i)) & 0xFFu; }

static inline uint32_t NxPack(uint32_t b, uint32_t g, uint32_t r, uint32_t a) {
  return b | (g << 8) | (r << 16) | (a << 24);
}

// F(k): the blend factor of an 8-bit alpha, so that F(255) = 256 reproduces the
// source exactly and F(0) = 0 leaves the destination exactly as it was.
static inline uint32_t NxF(uint32_t k) { return k == 0 ? 0 : k + 1; }
// F3(k): the cut factor, which also treats alphas 1 and 2 as transparent.
static inline uint32_t NxF3(uint32_t k) { return k <= 2 ? 0 : k + 1; }

// mix(d, s, f) = d + floor((s - d) * f / 256). The right shift of a negative
// value is an arithmetic (flooring) shift in C++20.
static inline int NxMix(int d, int s, int f) { return d + (((s - d) * f) >> 8); }

// The rounded product of two 8-bit fractions, (a * b + 127) / 255.
static inline uint32_t NxMul(uint32_t a, uint32_t b) { return (a * b + 127) / 255; }

// One colour channel blended by blend type `type` with factor f = F(a).
static inline uint32_t NxBlendChannel(uint32_t type, int d, int s, int f) {
  switch (type) {
    case 0:
      return NxMix(d, s, f);
    case 1:
      return std::min(255, d + ((s * f) >> 8));
    case 2:
      return std::max(0, d - ((s * f) >> 8));
    case 3: {
      int x = (((s * d) >> 8) * 129) >> 7;
      return NxMix(d, x, f);
    }
    case 4: {
      int x = 255 - (((((255 - s) * (255 - d)) >> 8) * 129) >> 7);
      return NxMix(d, x, f);
    }
    case 5:
      return NxMix(d, std::max(s, d), f);
    case 6:
      return NxMix(d, std::min(s, d), f);
    default:
      return d;
  }
}

// Blends B, G and R of s into d by the blend type with factor f; the
// destination alpha is kept.
static inline uint32_t NxBlendPixelF(uint32_t type, uint32_t d, uint32_t s, int f) {
  uint32_t out = d & 0xFF000000u;
  for (int i = 0; i < 3; ++i) {
    out |= NxBlendChannel(type, NxChannel(d, i), NxChannel(s, i), f) << (8 * i);
  }
  return out;
}

static inline uint32_t NxBlendPixel(uint32_t type, uint32_t d, uint32_t s, uint32_t a) {
  return NxBlendPixelF(type, d, s, static_cast<int>(NxF(a)));
}

// The over composite of straight colours onto a destination whose alpha is
// real: the colour weight comes from W, the new alpha from U.
static inline uint32_t NxDestAlphaPixel(uint32_t d, uint32_t s, uint32_t a) {
  const NxTables& t = NxGetTables();
  uint32_t da = d >> 24;
  int f = static_cast<int>(NxF(t.w[da][a]));
  uint32_t out = static_cast<uint32_t>(t.u[da][a]) << 24;
  for (int i = 0; i < 3; ++i) {
    out |= static_cast<uint32_t>(NxMix(NxChannel(d, i), NxChannel(s, i), f)) << (8 * i);
  }
  return out;
}

// Luminance with the integer weights 29, 150, 77 (they add up to 256).
static inline uint32_t NxLuma(uint32_t p) {
  return (29 * NxChannel(p, 0) + 150 * NxChannel(p, 1) + 77 * NxChannel(p, 2)) >> 8;
}

// Desaturation by `gray` 0..255: each colour channel moves towards Y by F(gray).
static inline uint32_t NxGrayPixel(uint32_t p, uint32_t gray) {
  int y = static_cast<int>(NxLuma(p));
  int f = static_cast<int>(NxF(gray));
  uint32_t out = p & 0xFF000000u;
  for (int i = 0; i < 3; ++i) {
    out |= static_cast<uint32_t>(NxMix(NxChannel(p, i), y, f)) << (8 * i);
  }
  return out;
}

// Tone: max(0, min(255, c + add) - sub) for B, G and R. The alpha is kept:
// the effective alpha is taken before the tone is applied and nothing after it
// reads the source alpha, so toning the alpha channel could not change a pixel.
static inline uint32_t NxTonePixel(uint32_t p, const uint8_t add[4], const uint8_t sub[4]) {
  uint32_t out = p & 0xFF000000u;
  for (int i = 0; i < 3; ++i) {
    int c = std::min(255, static_cast<int>(NxChannel(p, i)) + add[i]);
    out |= static_cast<uint32_t>(std::max(0, c - sub[i])) << (8 * i);
  }
  return out;
}

// Colour mixing: B, G and R move towards the colour by F(colour alpha).
static inline uint32_t NxColorPixel(uint32_t p, uint32_t color) {
  int f = static_cast<int>(NxF(color >> 24));
  uint32_t out = p & 0xFF000000u;
  for (int i = 0; i < 3; ++i) {
    out |= static_cast<uint32_t>(NxMix(NxChannel(p, i), NxChannel(color, i), f)) << (8 * i);
  }
  return out;
}

// Interpolation of all four channels with a weight t of 0..255 (used by the
// smooth samplers: t is the top byte of a 32-bit fraction).
static inline uint32_t NxLerpPixel(uint32_t p, uint32_t q, uint32_t t) {
  uint32_t out = 0;
  for (int i = 0; i < 4; ++i) {
    out |= static_cast<uint32_t>(NxMix(NxChannel(p, i), NxChannel(q, i), static_cast<int>(t))) << (8 * i);
  }
  return out;
}

}  // namespace marl::engine
