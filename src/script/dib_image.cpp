// CNxDIBImage: header validation, the owned single-block layout (header,
// colour table, pixels) and the pixel conversions into 32-bit and 8-bit
// images. Conversions clip once and then run one loop per source format.
#include "script/dib_image.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>

#include <immintrin.h>

namespace marl::script {

namespace {

size_t g_image_memory_limit = size_t{512} << 20;

constexpr uint32_t kDefaultMasks16[3] = {0x7C00, 0x03E0, 0x001F};
constexpr uint32_t kDefaultMasks32[3] = {0x00FF0000, 0x0000FF00, 0x000000FF};

bool PermittedBits(int bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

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

}  // namespace

bool SetImageSimdRows(bool enabled) {
  g_simd_rows = enabled && __builtin_cpu_supports("ssse3");
  return g_simd_rows;
}

void SetImageMemoryLimit(size_t bytes) { g_image_memory_limit = bytes; }
size_t ImageMemoryLimit() { return g_image_memory_limit; }

CNxDIBImage::CNxDIBImage() = default;

CNxDIBImage::~CNxDIBImage() { Reset(); }

void CNxDIBImage::Reset() {
  if (ownsMemory_) std::free(header_);
  header_ = nullptr;
  row0_ = pixels_ = nullptr;
  colorEntries_ = 0;
  pitch_ = 0;
  ownsMemory_ = false;
}

size_t CNxDIBImage::StrideFor(int width, int bits) {
  if (width <= 0 || !PermittedBits(bits)) return 0;
  uint64_t row_bits = static_cast<uint64_t>(width) * static_cast<uint64_t>(bits);
  return static_cast<size_t>((row_bits + 7) / 8 + 3) / 4 * 4;
}

uint32_t CNxDIBImage::ColorEntriesFor(const NxBitmapInfoHeader& h) {
  // Tables larger than the depth can address are cut to what it addresses;
  // the unused tables that 16-, 24- and 32-bit files may carry are not kept.
  if (h.bitCount <= 8) {
    uint32_t full = 1u << h.bitCount;
    return h.clrUsed == 0 || h.clrUsed > full ? full : h.clrUsed;
  }
  if (h.bitCount == 16 || h.bitCount == 32) {
    return h.compression == NXBI_BITFIELDS && h.size == 40 ? 3 : 0;
  }
  return 0;
}

int CNxDIBImage::Height() const {
  if (header_ == nullptr) return 0;
  return header_->height < 0 ? -header_->height : header_->height;
}

size_t CNxDIBImage::Stride() const { return header_ ? StrideFor(header_->width, header_->bitCount) : 0; }

size_t CNxDIBImage::PixelBytes() const { return static_cast<size_t>(Height()) * Stride(); }

const uint8_t* CNxDIBImage::ColorTable() const {
  return header_ ? reinterpret_cast<const uint8_t*>(header_) + header_->size : nullptr;
}

void CNxDIBImage::Masks(uint32_t masks[4]) const {
  masks[3] = 0;
  bool wide = header_ && header_->bitCount == 32;
  const uint32_t* defaults = wide ? kDefaultMasks32 : kDefaultMasks16;
  if (header_ && header_->compression == NXBI_BITFIELDS) {
    std::memcpy(masks, reinterpret_cast<const uint8_t*>(header_) + 40, 12);
    if (header_->size >= 56) std::memcpy(&masks[3], reinterpret_cast<const uint8_t*>(header_) + 52, 4);
  } else {
    std::memcpy(masks, defaults, 12);
  }
}

namespace {

// Everything AttachHeader and AllocateFromHeader require of a header.
bool ValidHeader(const NxBitmapInfoHeader& h) {
  if (h.size < 40 || h.width <= 0 || h.height == 0 || h.height == INT32_MIN) return false;
  if (!PermittedBits(h.bitCount)) return false;
  if (h.compression == NXBI_BITFIELDS) {
    if (h.bitCount != 16 && h.bitCount != 32) return false;
    // The masks follow a 40-byte header or lie inside one of 52 bytes or
    // more; a header in between would leave them half outside.
    if (h.size > 40 && h.size < 52) return false;
  } else if (h.compression != NXBI_RGB) {
    return false;
  }
  uint64_t height = static_cast<uint64_t>(h.height < 0 ? -static_cast<int64_t>(h.height) : h.height);
  uint64_t bytes = height * CNxDIBImage::StrideFor(h.width, h.bitCount);
  return bytes <= g_image_memory_limit;
}

}  // namespace

bool CNxDIBImage::AttachHeader(NxBitmapInfoHeader* header, void* pixels) {
  if (header == nullptr || !ValidHeader(*header)) return false;
  if (ownsMemory_) std::free(header_);
  ownsMemory_ = false;
  header_ = header;
  colorEntries_ = ColorEntriesFor(*header);
  pixels_ = pixels ? static_cast<uint8_t*>(pixels)
                   : reinterpret_cast<uint8_t*>(header) + header->size + 4 * size_t{colorEntries_};
  size_t stride = Stride();
  if (header->height < 0) {
    row0_ = pixels_;
    pitch_ = static_cast<ptrdiff_t>(stride);
  } else {
    row0_ = pixels_ + (static_cast<size_t>(header->height) - 1) * stride;
    pitch_ = -static_cast<ptrdiff_t>(stride);
  }
  return true;
}

bool CNxDIBImage::AllocateFromHeader(const NxBitmapInfoHeader* header) {
  return AllocateFromHeader(header, true);
}

bool CNxDIBImage::AllocateFromHeader(const NxBitmapInfoHeader* header, bool zero_pixels) {
  if (header == nullptr || !ValidHeader(*header)) return false;
  uint32_t entries = ColorEntriesFor(*header);
  size_t table = 4 * size_t{entries};
  uint64_t height = static_cast<uint64_t>(header->height < 0 ? -static_cast<int64_t>(header->height)
                                                             : header->height);
  size_t pixel_bytes = static_cast<size_t>(height * StrideFor(header->width, header->bitCount));
  // Headers longer than the information header are copied whole, so that
  // masks inside them stay where Masks() finds them.
  size_t total = size_t{header->size} + table + pixel_bytes;
  auto* block = static_cast<uint8_t*>(zero_pixels ? std::calloc(total, 1) : std::malloc(total ? total : 1));
  if (block == nullptr) return false;
  std::memcpy(block, header, size_t{header->size} + table);
  auto* copy = reinterpret_cast<NxBitmapInfoHeader*>(block);
  copy->sizeImage = static_cast<uint32_t>(pixel_bytes);
  // The kept table is what the header now describes.
  if (header->bitCount <= 8) {
    copy->clrUsed = entries == (1u << header->bitCount) ? 0 : entries;
  } else {
    copy->clrUsed = 0;
  }
  if (!AttachHeader(copy, nullptr)) {
    std::free(block);
    return false;
  }
  ownsMemory_ = true;
  return true;
}

bool CNxDIBImage::ConvertFrom(int x, int y, const CNxDIBImage& source, const engine::NxRect* rect) {
  if (header_ == nullptr || source.header_ == nullptr) return false;
  const int dst_bits = BitCount();
  if (dst_bits != 32 && dst_bits != 8) return false;

  // Clip the source rectangle and the destination area together.
  int64_t sx = 0, sy = 0, w = source.Width(), h = source.Height();
  if (rect != nullptr) {
    sx = rect->left;
    sy = rect->top;
    w = int64_t{rect->right} - rect->left;
    h = int64_t{rect->bottom} - rect->top;
  }
  int64_t dx = x, dy = y;
  if (sx < 0) { dx -= sx; w += sx; sx = 0; }
  if (sy < 0) { dy -= sy; h += sy; sy = 0; }
  if (dx < 0) { sx -= dx; w += dx; dx = 0; }
  if (dy < 0) { sy -= dy; h += dy; dy = 0; }
  w = std::min({w, int64_t{source.Width()} - sx, int64_t{Width()} - dx});
  h = std::min({h, int64_t{source.Height()} - sy, int64_t{Height()} - dy});
  if (w <= 0 || h <= 0) return true;

  const int src_bits = source.BitCount();
  const int width = static_cast<int>(w);
  const int sx0 = static_cast<int>(sx);

  // Indexed sources look up a full 256-entry table: entries the file did not
  // give (indices beyond its table) come out opaque black.
  uint32_t palette[256];
  if (src_bits <= 8 && dst_bits == 32) {
    const uint8_t* table = source.ColorTable();
    for (uint32_t i = 0; i < 256; ++i) {
      palette[i] = 0xFF000000u;
      if (i < source.colorEntries_) {
        palette[i] |= uint32_t{table[4 * i + 2]} << 16 | uint32_t{table[4 * i + 1]} << 8 | table[4 * i];
      }
    }
  }
  uint32_t masks[4];
  source.Masks(masks);
  const MaskedFormat format(masks);
  // 32-bit pixels are copied as they are (the fourth byte becomes alpha)
  // unless the header gives masks that differ from that layout.
  bool plain32 = src_bits == 32 &&
                 (source.header_->compression != NXBI_BITFIELDS ||
                  (source.header_->size < 56 && std::memcmp(masks, kDefaultMasks32, 12) == 0));

  for (int64_t row = 0; row < h; ++row) {
    const uint8_t* s = source.Row(static_cast<int>(sy + row));
    uint8_t* d = Row(static_cast<int>(dy + row));
    if (dst_bits == 32) {
      auto* out = reinterpret_cast<uint8_t*>(d) + 4 * dx;
      switch (src_bits) {
        case 32:
          if (plain32) {
            std::memcpy(out, s + 4 * sx0, 4 * size_t(width));
          } else {
            for (int i = 0; i < width; ++i) {
              uint32_t p = format.Pixel(LoadPixel(s, sx0 + i, 32));
              std::memcpy(out + 4 * i, &p, 4);
            }
          }
          break;
        case 24:
          (g_simd_rows ? Row24To32Ssse3 : Row24To32)(s + 3 * sx0, out, width);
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
      uint8_t* out = d + dx;
      switch (src_bits) {
        case 24: {
          const uint8_t* in = s + 3 * sx0;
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

}  // namespace marl::script
