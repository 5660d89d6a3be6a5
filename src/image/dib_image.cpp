// CNxDIBImage: header validation, the owned single-block layout (header,
// colour table, pixels) and the pixel conversions into 32-bit and 8-bit
// images. Conversions clip once and then run one loop per source format.
#include "image/dib_image.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace marl::image {

namespace {

size_t g_image_memory_limit = size_t{512} << 20;

constexpr uint32_t kDefaultMasks16[3] = {0x7C00, 0x03E0, 0x001F};
constexpr uint32_t kDefaultMasks32[3] = {0x00FF0000, 0x0000FF00, 0x000000FF};

bool PermittedBits(int bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

}  // namespace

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

NxImageView CNxDIBImage::View() const {
  NxImageView view;
  if (header_ == nullptr) return view;
  view.width = header_->width;
  view.headerHeight = header_->height;
  view.bitsPerPixel = header_->bitCount;
  view.row0 = row0_;
  view.pitch = pitch_;
  view.colorTable = ColorTable();
  view.colorCount = static_cast<int32_t>(colorEntries_);
  // 32-bit pixels keep the plain layout (the fourth byte as alpha) unless the
  // header gives masks that differ from it; a 40-byte header with the
  // default masks still means the plain layout.
  uint32_t masks[4];
  Masks(masks);
  const bool plain32 = header_->bitCount == 32 &&
                       (header_->compression != NXBI_BITFIELDS ||
                        (header_->size < 56 && std::memcmp(masks, kDefaultMasks32, 12) == 0));
  if (header_->bitCount == 16 || (header_->bitCount == 32 && !plain32)) {
    view.masked = true;
    std::memcpy(view.masks, masks, sizeof masks);
  }
  return view;
}

bool CNxDIBImage::ConvertFrom(int x, int y, const CNxDIBImage& source, const NxRect* rect) {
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

  const NxRect src{static_cast<int32_t>(sx), static_cast<int32_t>(sy), static_cast<int32_t>(sx + w),
                   static_cast<int32_t>(sy + h)};
  return ConvertImageRows(source.View(), src, row0_, pitch_, dst_bits, static_cast<int32_t>(dx),
                          static_cast<int32_t>(dy));
}

}  // namespace marl::image
