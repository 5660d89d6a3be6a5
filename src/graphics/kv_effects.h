// The colour effects that sprites, planes and viewports share: a tone (red,
// green and blue shifts and a gray amount), a colour laid over the picture
// and a timed flash whose colour fades out frame by frame.
//
// Sprites and planes hand these to the specialised drawing loop as flags and
// words of their NxBlt block (ComposeEffects); viewports apply them to the
// screen area after their children were drawn (kv_viewport.h).
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/nx_types.h"

namespace marl::graphics {

// The tone as the engine applies it: components truncated toward zero.
// Scripts keep them in -255..255 (gray 0..255), but values loaded from a
// file may be anything, so every use clamps.
struct KvTone {
  int32_t red = 0;
  int32_t green = 0;
  int32_t blue = 0;
  int32_t gray = 0;

  bool HasShift() const { return red != 0 || green != 0 || blue != 0; }
};

// A flash: a colour whose alpha decays over a number of frames, or, when it
// was started without a colour, a number of frames during which the object
// is not drawn at all.
struct KvFlash {
  uint32_t color = 0;  // 0xAARRGGBB; the alpha decays
  int32_t frames = 0;  // frames left
  bool hides = false;

  // duration above 0 gives that many frames, anything else one. A null
  // colour starts a hiding flash and keeps the current colour.
  void Start(const uint32_t* new_color, int duration) {
    frames = duration > 0 ? duration : 1;
    if (new_color != nullptr) {
      color = *new_color;
      hides = false;
    } else {
      hides = true;
    }
  }

  // One frame: with n frames left, the alpha becomes alpha × (n − 1) / n and
  // the hiding ends with the last frame. Returns whether anything changed.
  bool Update() {
    if (frames <= 0) return false;
    const uint64_t n = static_cast<uint64_t>(frames);
    // In 64 bits: a flash may last up to 2^31 − 1 frames.
    const auto alpha = static_cast<uint32_t>((color >> 24) * (n - 1) / n);
    color = (color & 0x00FFFFFFu) | (alpha << 24);
    frames = static_cast<int32_t>(n - 1);
    if (n == 1) hides = false;
    return true;
  }

  uint32_t alpha() const { return color >> 24; }
};

// Adds the gray, tone and colour of one draw to a copy of the object's block:
// NXBLT_GRAY with the gray amount when gray is above 0; NXBLT_TONE with the
// positive parts of blue, green and red to add and their negated negative
// parts to subtract when a shift is set; NXBLT_COLOR with `color` when its
// alpha is above 0.
inline void ComposeEffects(engine::NxBlt& b, const KvTone& tone, uint32_t color) {
  if (tone.gray > 0) {
    b.flags |= engine::NXBLT_GRAY;
    b.gray = static_cast<uint32_t>(std::min(tone.gray, 255));
  }
  if (tone.HasShift()) {
    b.flags |= engine::NXBLT_TONE;
    const int32_t shift[3] = {tone.blue, tone.green, tone.red};
    for (int i = 0; i < 3; ++i) {
      b.tone[i] = static_cast<int16_t>(std::clamp(shift[i], 0, 255));
      b.tone[4 + i] = static_cast<int16_t>(std::clamp(shift[i], -255, 0) * -1);
    }
    b.tone[3] = 0;
    b.tone[7] = 0;
  }
  if ((color >> 24) > 0) {
    b.flags |= engine::NXBLT_COLOR;
    b.color = color;
  }
}

// The colour a sprite draws with: the flash colour while its alpha is at
// least the sprite's own colour's alpha, else the own colour.
inline uint32_t StrongerColor(uint32_t color, const KvFlash& flash) {
  return flash.alpha() >= (color >> 24) && flash.alpha() > 0 ? flash.color : color;
}

// Coordinates of placed objects are kept within ±2^29: whatever lies beyond
// is far outside the screen, and the sprite tree adds parent origins to them
// in 32-bit arithmetic.
inline constexpr int64_t kCoordLimit = int64_t{1} << 29;
inline bool WithinCoordLimit(int64_t v) { return v >= -kCoordLimit && v <= kCoordLimit; }

}  // namespace marl::graphics
