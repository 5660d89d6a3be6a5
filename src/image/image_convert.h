// The pixel converter: any decodable picture (1, 4, 8, 16, 24 or 32 bits per
// pixel) into 32-bit pixels (blue, green, red, alpha bytes) or 8-bit bytes.
//
// Into 32 bits, palette entries and 16/24-bit colours get alpha 255 (entries
// the picture's table lacks come out opaque black); plain 32-bit pixels are
// copied whole. Into 8 bits, palette indices are kept, 16-bit pixels give
// their blue channel, 24- and 32-bit pixels their gray level.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/image_view.h"
#include "image/nx_rect.h"

namespace marl::image {

// Converts the picture's rectangle `src` (already clipped to both pictures,
// in order) to the destination at (dstX, dstY). False for a depth that has
// no conversion.
bool ConvertImageRows(const NxImageView& image, const NxRect& src, uint8_t* dstRow0, ptrdiff_t dstPitch,
                      int dstBits, int32_t dstX, int32_t dstY);

// Whether conversions may use the processor's vector rows (SSSE3) where they
// have them; false forces the reference loops. Returns what is in effect.
// MARL_SIMD=scalar or sse2 turns them off from the start.
bool SetImageSimdRows(bool enabled);

}  // namespace marl::image
