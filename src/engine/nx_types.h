// The engine's small shared types: the rectangle, the blit and filter
// parameter blocks and their flag constants. Everything that draws takes these
// blocks, so they are kept free of any other engine header.
#pragma once

#include <cstdint>

#include "image/nx_rect.h"

namespace marl::engine {

class CNxSurface;

// The rectangle is shared with the image converter below the engine.
using image::NxRect;

// Blend types live in bits 0-2 of NxBlt::flags.
inline constexpr uint32_t NXBLEND_NORMAL = 0;
inline constexpr uint32_t NXBLEND_ADD = 1;
inline constexpr uint32_t NXBLEND_SUBTRACT = 2;
inline constexpr uint32_t NXBLEND_MULTIPLY = 3;
inline constexpr uint32_t NXBLEND_SCREEN = 4;
inline constexpr uint32_t NXBLEND_LIGHTEN = 5;
inline constexpr uint32_t NXBLEND_DARKEN = 6;
inline constexpr uint32_t NXBLEND_MASK = 7;

inline constexpr uint32_t NXBLT_OPACITY = 0x10;
inline constexpr uint32_t NXBLT_DESTALPHA = 0x20;
inline constexpr uint32_t NXBLT_COLOR = 0x40;
inline constexpr uint32_t NXBLT_SOLIDCOLOR = 0xC0;
inline constexpr uint32_t NXBLT_TONE = 0x100;
inline constexpr uint32_t NXBLT_WRITEMASK = 0x200;
inline constexpr uint32_t NXBLT_SRCALPHA = 0x800;
inline constexpr uint32_t NXBLT_RULE = 0x1000;
inline constexpr uint32_t NXBLT_SMOOTH = 0x2000;
inline constexpr uint32_t NXBLT_HFLIP = 0x4000;
inline constexpr uint32_t NXBLT_VFLIP = 0x8000;
inline constexpr uint32_t NXBLT_FORCEBLEND = 0x10000;
inline constexpr uint32_t NXBLT_BLUR = 0x20000;
inline constexpr uint32_t NXBLT_SMOOTHCUT = 0x40000;
inline constexpr uint32_t NXBLT_GRAY = 0x80000;
inline constexpr uint32_t NXBLT_DYNAMIC = 0x80000000u;

// The blit parameter block. Which words are read depends on the flags.
struct NxBlt {
  uint32_t flags = 0;
  uint32_t writeMask = 0xFFFFFFFFu;
  // 0xAARRGGBB colour of NXBLT_COLOR and NXBLT_SOLIDCOLOR; with NXBLT_RULE
  // the same word is the rule level 0..512.
  uint32_t color = 0;
  uint32_t ruleVague = 0;
  int32_t ruleX = 0;
  int32_t ruleY = 0;
  CNxSurface* ruleSurface = nullptr;
  // toneAdd for B, G, R, A, then toneSub for B, G, R, A; each 0..255.
  int16_t tone[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  uint32_t gray = 0;
  uint32_t blurRadius = 0;
  uint32_t opacity = 255;

  uint32_t ruleLevel() const { return color; }
};

inline constexpr uint32_t NXFILTER_GRAY = 0;
inline constexpr uint32_t NXFILTER_HUE = 1;
inline constexpr uint32_t NXFILTER_LINEAR = 2;
inline constexpr uint32_t NXFILTER_INVERT = 3;
inline constexpr uint32_t NXFILTER_KINDMASK = 3;
inline constexpr uint32_t NXFILTER_OPACITY = 0x80000000u;

// The filter parameter block: flags, opacity and four kind-specific words.
struct NxFilterHue {
  int32_t hue;         // degrees, -360..359
  int32_t saturation;  // delta
  int32_t lightness;   // delta
  int32_t colorize;    // non-zero: replace the hue instead of rotating it
};

struct NxFilterLinear {
  uint16_t mul[4];  // B, G, R, A; 128 means x1
  int16_t add[4];   // B, G, R, A
};

struct NxFilter {
  uint32_t flags = 0;
  uint32_t opacity = 255;
  union {
    NxFilterHue hue;
    NxFilterLinear linear;
    uint32_t words[4];
  };
  NxFilter() : words{0, 0, 0, 0} {}
};

static_assert(sizeof(NxFilter) == 24, "NxFilter is six 32-bit words");

}  // namespace marl::engine
