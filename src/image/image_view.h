// NxImageView: a decoded picture as plain pixel memory with its size, signed
// pitch, bit depth, colour table and channel masks. The image loaders' images
// and the engine's surfaces both describe their pixels this way, and the one
// pixel converter (image_convert.h) reads them through it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace marl::image {

struct NxImageView {
  int32_t width = 0;
  // Signed as in a bitmap header: negative for top-down storage, positive for
  // bottom-up. Only a surface created from the image cares; pixels are
  // always addressed through row0 and pitch.
  int32_t headerHeight = 0;
  int32_t bitsPerPixel = 0;  // 1, 4, 8, 16, 24 or 32
  const uint8_t* row0 = nullptr;  // the top row of the picture
  ptrdiff_t pitch = 0;            // bytes from one row to the one below it
  // colorCount entries of 4 bytes: blue, green, red, 0. Bytes, because a
  // picture file's table lies where its header ends, at any alignment.
  const uint8_t* colorTable = nullptr;
  int32_t colorCount = 0;
  // Red, green, blue and alpha masks of 16- and 32-bit pixels, read only
  // when `masked` is set; a zero alpha mask then means opaque. Without masks
  // the layout is the plain one: 5-5-5 for 16 bits, and for 32 bits the
  // bytes blue, green, red, alpha taken as they are.
  bool masked = false;
  uint32_t masks[4] = {0, 0, 0, 0};

  int32_t height() const { return headerHeight < 0 ? -headerHeight : headerHeight; }
};

}  // namespace marl::image
