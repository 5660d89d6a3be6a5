// A decoded picture as the engine sees it: plain pixel memory with its size,
// signed pitch, bit depth and colour table. The image decoders (outside the
// engine) fill one of these; a surface copies pixels out of it, converting
// them to its own 32- or 8-bit format.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/nx_types.h"

namespace marl::engine {

struct NxImageView {
  int32_t width = 0;
  // Signed as in a bitmap header: negative for top-down storage, positive for
  // bottom-up. Only the surface created from the image cares; pixels are
  // always addressed through row0 and pitch.
  int32_t headerHeight = 0;
  int32_t bitsPerPixel = 0;  // 1, 4, 8, 16, 24 or 32
  const uint8_t* row0 = nullptr;  // the top row of the picture
  ptrdiff_t pitch = 0;            // bytes from one row to the one below it
  const uint32_t* colorTable = nullptr;  // blue, green, red, 0 entries
  int32_t colorCount = 0;
  // Channel masks of 16-bit pixels (red, green, blue); zeros mean 5-5-5.
  uint32_t masks[3] = {0, 0, 0};

  int32_t height() const { return headerHeight < 0 ? -headerHeight : headerHeight; }
};

// Converts the image's rectangle `src` (already clipped to both pictures) to
// 32-bit pixels (blue, green, red, alpha) or 8-bit bytes at `dst`. Returns
// false for a depth that has no conversion.
bool NxConvertImageRows(const NxImageView& image, const NxRect& src, uint8_t* dstRow0,
                        ptrdiff_t dstPitch, int dstBits, int32_t dstX, int32_t dstY);

}  // namespace marl::engine
