// Pixel conversions from decoded images into surface formats. Into 32 bits:
// palette entries and 16/24-bit colours get alpha 255, 32-bit pixels are
// copied whole. Into 8 bits: palette indices are kept, 16-bit pixels give
// their blue channel, 24- and 32-bit pixels their gray level.
#include "engine/nx_image.h"

#include <cstring>

namespace marl::engine {
namespace {

// The mask, the position of its lowest set bit, and how many set bits run upward from there.
struct Channel16 {
  uint32_t mask, shift, width;
};

// A zero mask returns width 0, which Widen turns into 0; without this return the first loop would
// find no set bit.
Channel16 MakeChannel(uint32_t mask) {
  Channel16 c{mask, 0, 0};
  if (mask == 0) return c;
  while (((mask >> c.shift) & 1u) == 0) ++c.shift;
  while (c.shift + c.width < 32 && ((mask >> (c.shift + c.width)) & 1u) != 0) ++c.width;
  // Only the contiguous run from the lowest bit counts: 0x03E0 gives shift 5, width 5.
  return c;
}

// Widens a channel to 8 bits, repeating its top bits into the low ones so
// that a full channel gives 255.
uint32_t Widen(uint32_t v, const Channel16& c) {
  if (c.width == 0) return 0;
  uint32_t b = (v & c.mask) >> c.shift;
  // A 5-bit 31 becomes 248, then 248 | 7 = 255; 16 becomes 128 | 4 = 132. A channel of 8 bits or
  // more keeps its top 8 bits, and the OR then adds nothing.
  b = c.width >= 8 ? (b >> (c.width - 8)) : (b << (8 - c.width));
  b &= 0xFF;
  return (b | (b >> c.width)) & 0xFF;
}

uint32_t PaletteIndex(const uint8_t* row, int32_t x, int bits) {
  switch (bits) {
    // Bits are read most significant first: x = 10 reads byte 1, bit 5; for 4-bit pixels an even x
    // takes the high nibble.
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1u;
    case 4: return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xFu;
    default: return row[x];
  }
}

// The weights add up to 2^24, so equal channels give back the same level, e.g. white gives 255.
uint32_t Gray(uint32_t b, uint32_t g, uint32_t r) {
  return static_cast<uint32_t>((static_cast<uint64_t>(b) * 1920606u + static_cast<uint64_t>(g) * 9841699u +
                                static_cast<uint64_t>(r) * 5014911u) >> 24);
}

}  // namespace

bool NxConvertImageRows(const NxImageView& image, const NxRect& src, uint8_t* dstRow0,
                        ptrdiff_t dstPitch, int dstBits, int32_t dstX, int32_t dstY) {
  const int bits = image.bitsPerPixel;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  if (dstBits != 32 && dstBits != 8) return false;
  Channel16 rc, gc, bc;
  if (bits == 16) {
    // All three masks zero selects the 5-5-5 layout.
    bool custom = image.masks[0] | image.masks[1] | image.masks[2];
    rc = MakeChannel(custom ? image.masks[0] : 0x7C00u);
    gc = MakeChannel(custom ? image.masks[1] : 0x03E0u);
    bc = MakeChannel(custom ? image.masks[2] : 0x001Fu);
  }
  const int32_t w = src.right - src.left;
  for (int32_t y = src.top; y < src.bottom; ++y) {
    const uint8_t* in = image.row0 + static_cast<ptrdiff_t>(y) * image.pitch;
    // Image row y lands on destination row dstY + (y − src.top), and column src.left + i on dstX +
    // i.
    uint8_t* out = dstRow0 + static_cast<ptrdiff_t>(dstY + (y - src.top)) * dstPitch;
    for (int32_t i = 0; i < w; ++i) {
      const int32_t x = src.left + i;
      // A palette index with no table, or at or beyond colorCount, leaves the pixel black with
      // alpha 255.
      uint32_t b = 0, g = 0, r = 0, a = 255, index = 0;
      bool isIndex = false;
      switch (bits) {
        case 1: case 4: case 8: {
          index = PaletteIndex(in, x, bits);
          isIndex = true;
          if (image.colorTable && static_cast<int32_t>(index) < image.colorCount) {
            uint32_t e = image.colorTable[index];
            b = e & 0xFF; g = (e >> 8) & 0xFF; r = (e >> 16) & 0xFF;
          }
          break;
        }
        case 16: {
          // Two bytes, low byte first.
          uint32_t v = in[2 * x] | (in[2 * x + 1] << 8);
          r = Widen(v, rc); g = Widen(v, gc); b = Widen(v, bc);
          break;
        }
        case 24:
          b = in[3 * x]; g = in[3 * x + 1]; r = in[3 * x + 2];
          break;
        // Only 32-bit pixels reach here, since other depths were rejected at entry.
        default:
          b = in[4 * x]; g = in[4 * x + 1]; r = in[4 * x + 2]; a = in[4 * x + 3];
          break;
      }
      if (dstBits == 32) {
        uint32_t px = b | (g << 8) | (r << 16) | (a << 24);
        // Copied byte-wise, so the destination needs no 4-byte alignment.
        std::memcpy(out + 4 * static_cast<ptrdiff_t>(dstX + i), &px, 4);
      } else {
        // An 8-bit surface gets the palette index, the blue channel of a 16-bit pixel, or the gray
        // level of 24- and 32-bit pixels.
        uint32_t v = isIndex ? index : bits == 16 ? b : Gray(b, g, r);
        out[dstX + i] = static_cast<uint8_t>(v);
      }
    }
  }
  return true;
}

}  // namespace marl::engine
