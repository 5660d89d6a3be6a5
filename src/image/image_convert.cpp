// The pixel converter. It runs one loop per source format over rows that are
// already clipped; the only vector path is the 24-to-32-bit row, the format
// of most photographs and of every 24-bit BMP, which the reference loop
// beside it checks in the tests.
#include "image/image_convert.h"

#include <bit>
#include <cstdlib>
#include <cstring>

#include <immintrin.h>

namespace marl::image {

namespace {

constexpr uint32_t kDefaultMasks16[4] = {0x7C00, 0x03E0, 0x001F, 0};

// One channel of a masked pixel widened to 8 bits: the channel's bits moved to
// the top of a byte, then repeated into the low bits so that a full channel
// gives 255 whatever its width.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  int width = 0;

  explicit Channel(uint32_t m) : mask(m) {
    if (m == 0) return;
    shift = std::countr_zero(m);
    width = std::popcount(m);
  }
  uint32_t Widen(uint32_t pixel) const {
    if (width == 0) return 0;
    uint32_t v = (pixel & mask) >> shift;
    uint32_t b = width >= 8 ? (v >> (width - 8)) & 0xFF : (v << (8 - width)) & 0xFF;
    uint32_t result = b;
    for (int filled = width; filled < 8; filled += width) result |= b >> filled;
    return result & 0xFF;
  }
};

struct MaskedFormat {
  Channel red, green, blue, alpha;
  explicit MaskedFormat(const uint32_t m[4]) : red(m[0]), green(m[1]), blue(m[2]), alpha(m[3]) {}
  // 0xAARRGGBB; no alpha mask means opaque.
  uint32_t Pixel(uint32_t v) const {
    uint32_t a = alpha.width ? alpha.Widen(v) : 255;
    return a << 24 | red.Widen(v) << 16 | green.Widen(v) << 8 | blue.Widen(v);
  }
};

inline uint32_t LoadPixel(const uint8_t* row, int x, int bits) {
  switch (bits) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF;
    case 8: return row[x];
    case 16: return static_cast<uint32_t>(row[2 * x]) | static_cast<uint32_t>(row[2 * x + 1]) << 8;
    default: {
      uint32_t v;
      std::memcpy(&v, row + 4 * x, 4);
      return v;
    }
  }
}

// Gray by the weights 0.114, 0.587 and 0.299 scaled to 2^24.
inline uint8_t GrayOf(uint32_t b, uint32_t g, uint32_t r) {
  return static_cast<uint8_t>((b * 1920606u + g * 9841699u + r * 5014911u) >> 24);
}

// 24-bit pixels into 32-bit ones with alpha 255: the reference loop.
void Row24To32(const uint8_t* in, uint8_t* out, int width) {
  for (int i = 0; i < width; ++i, in += 3, out += 4) {
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
    out[3] = 255;
  }
}

// The same, four pixels per shuffle. A 16-byte load covers 12 bytes of
// pixels, so it stops while 16 bytes remain in the source row; the reference
// loop does the rest.
__attribute__((target("ssse3"))) void Row24To32Ssse3(const uint8_t* in, uint8_t* out, int width) {
  const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  int i = 0;
  for (; i + 6 <= width; i += 4, in += 12, out += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_or_si128(_mm_shuffle_epi8(v, spread), alpha));
  }
  Row24To32(in, out, width - i);
}

// MARL_SIMD=scalar or sse2 keeps the reference loops, as for the engine.
bool InitialSimdRows() {
  const char* level = std::getenv("MARL_SIMD");
  if (level != nullptr && (std::strcmp(level, "scalar") == 0 || std::strcmp(level, "sse2") == 0)) return false;
  return __builtin_cpu_supports("ssse3");
}

bool g_simd_rows = InitialSimdRows();

bool PermittedBits(int bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

}  // namespace

bool SetImageSimdRows(bool enabled) {
  g_simd_rows = enabled && __builtin_cpu_supports("ssse3");
  return g_simd_rows;
}

bool ConvertImageRows(const NxImageView& image, const NxRect& src, uint8_t* dstRow0, ptrdiff_t dstPitch,
                      int dstBits, int32_t dstX, int32_t dstY) {
  const int src_bits = image.bitsPerPixel;
  if (!PermittedBits(src_bits) || (dstBits != 32 && dstBits != 8)) return false;
  const int width = src.right - src.left;
  const int sx0 = src.left;
  if (width <= 0 || src.bottom <= src.top) return true;

  // Indexed sources look up a full 256-entry table: entries the picture did
  // not give (indices beyond its table) come out opaque black.
  uint32_t palette[256];
  if (src_bits <= 8 && dstBits == 32) {
    const int32_t entries = image.colorTable ? image.colorCount : 0;
    for (int32_t i = 0; i < 256; ++i) {
      uint32_t entry = 0;
      if (i < entries) std::memcpy(&entry, image.colorTable + 4 * i, 4);
      palette[i] = 0xFF000000u | (entry & 0x00FFFFFFu);
    }
  }
  const MaskedFormat format(image.masked ? image.masks : kDefaultMasks16);
  // 32-bit pixels are copied as they are (the fourth byte becomes alpha)
  // unless the picture gives masks.
  const bool plain32 = src_bits == 32 && !image.masked;

  for (int32_t y = src.top; y < src.bottom; ++y) {
    const uint8_t* s = image.row0 + static_cast<ptrdiff_t>(y) * image.pitch;
    uint8_t* d = dstRow0 + static_cast<ptrdiff_t>(dstY + (y - src.top)) * dstPitch;
    if (dstBits == 32) {
      uint8_t* out = d + 4 * static_cast<ptrdiff_t>(dstX);
      switch (src_bits) {
        case 32:
          if (plain32) {
            std::memcpy(out, s + 4 * static_cast<ptrdiff_t>(sx0), 4 * size_t(width));
          } else {
            for (int i = 0; i < width; ++i) {
              uint32_t p = format.Pixel(LoadPixel(s, sx0 + i, 32));
              std::memcpy(out + 4 * i, &p, 4);
            }
          }
          break;
        case 24:
          (g_simd_rows ? Row24To32Ssse3 : Row24To32)(s + 3 * static_cast<ptrdiff_t>(sx0), out, width);
          break;
        case 16:
          for (int i = 0; i < width; ++i) {
            uint32_t p = format.Pixel(LoadPixel(s, sx0 + i, 16));
            std::memcpy(out + 4 * i, &p, 4);
          }
          break;
        case 8:
          for (int i = 0; i < width; ++i) std::memcpy(out + 4 * i, &palette[s[sx0 + i]], 4);
          break;
        default:
          for (int i = 0; i < width; ++i) {
            std::memcpy(out + 4 * i, &palette[LoadPixel(s, sx0 + i, src_bits)], 4);
          }
          break;
      }
    } else {
      uint8_t* out = d + dstX;
      switch (src_bits) {
        case 24: {
          const uint8_t* in = s + 3 * static_cast<ptrdiff_t>(sx0);
          for (int i = 0; i < width; ++i, in += 3) out[i] = GrayOf(in[0], in[1], in[2]);
          break;
        }
        case 32:
          for (int i = 0; i < width; ++i) {
            uint32_t p = LoadPixel(s, sx0 + i, 32);
            if (!plain32) p = format.Pixel(p);
            out[i] = GrayOf(p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF);
          }
          break;
        case 16:
          for (int i = 0; i < width; ++i) out[i] = static_cast<uint8_t>(format.Pixel(LoadPixel(s, sx0 + i, 16)));
          break;
        case 8:
          std::memcpy(out, s + sx0, size_t(width));
          break;
        default:
          for (int i = 0; i < width; ++i) out[i] = static_cast<uint8_t>(LoadPixel(s, sx0 + i, src_bits));
          break;
      }
    }
  }
  return true;
}

}  // namespace marl::image
