// CNxDIBImage: a device-independent bitmap as the image loaders produce it and
// as a surface describes its own pixels: a bitmap information header with its
// colour table, a pointer to the picture's top row and a signed pitch, so that
// pixel (x, y) is at row0 + y * pitch + x * bits / 8 whatever the orientation.
//
// ConvertFrom converts any decodable source (1, 4, 8, 16, 24 or 32 bits per
// pixel) into a 32-bit (blue, green, red, alpha) or 8-bit image. The header
// and colour table are validated when attached, so conversions never read or
// write outside the pixel memory or the colour table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/image_convert.h"
#include "image/image_view.h"
#include "image/nx_rect.h"

namespace marl::image {

// The 40-byte Windows bitmap information header, little-endian on disk and in
// memory alike. Longer headers (108 and 124 bytes) start with these fields;
// with compression 3 their red, green and blue masks follow at offset 40 and
// the alpha mask at offset 52, where a 40-byte header's masks stand too.
struct NxBitmapInfoHeader {
  uint32_t size;
  int32_t width;
  int32_t height;
  uint16_t planes;
  uint16_t bitCount;
  uint32_t compression;
  uint32_t sizeImage;
  int32_t xPelsPerMeter;
  int32_t yPelsPerMeter;
  uint32_t clrUsed;
  uint32_t clrImportant;
};
static_assert(sizeof(NxBitmapInfoHeader) == 40, "the information header is 40 bytes");

enum : uint32_t { NXBI_RGB = 0, NXBI_RLE8 = 1, NXBI_RLE4 = 2, NXBI_BITFIELDS = 3 };

// Images whose pixel memory would exceed the limit are refused before any
// allocation. The default suits any picture a game can show; fuzz targets
// lower it so that hostile headers cost no time.
void SetImageMemoryLimit(size_t bytes);
size_t ImageMemoryLimit();

class CNxDIBImage {
 public:
  CNxDIBImage();
  virtual ~CNxDIBImage();
  CNxDIBImage(const CNxDIBImage&) = delete;
  CNxDIBImage& operator=(const CNxDIBImage&) = delete;

  // Checks the header (size at least 40, planes ignored, width above 0, height
  // not 0, bits 1, 4, 8, 16, 24 or 32, compression 0, or 3 with 16 or 32 bits,
  // pixel memory within the limit) and points the fields at it. Without pixel
  // memory the pixels are taken to follow the colour table. The header block
  // stays the caller's; the header must stay valid while the image is used.
  bool AttachHeader(NxBitmapInfoHeader* header, void* pixels);
  // Allocates one zero-filled block for header, colour table and pixels,
  // copies the header and its colour table into it, sets its image-size field
  // and owns it.
  bool AllocateFromHeader(const NxBitmapInfoHeader* header);
  // The same, leaving the pixel memory uninitialised: for a caller that
  // overwrites every pixel byte at once or discards the image.
  bool AllocateFromHeader(const NxBitmapInfoHeader* header, bool zero_pixels);
  // Forgets the image (frees the block when owned).
  void Reset();

  // Converts the source's pixels into this image at (x, y), clipped to both
  // images; the whole source when the rectangle is null. True also when
  // nothing is left after clipping; false when this image is neither 32 nor
  // 8 bits per pixel, or either image has no pixels.
  bool ConvertFrom(int x, int y, const CNxDIBImage& source, const NxRect* source_rect);

  // The image as the converter and the engine's surfaces read it; valid
  // while the image is.
  NxImageView View() const;

  size_t PixelBytes() const;
  size_t Stride() const;
  int Width() const { return header_ ? header_->width : 0; }
  int Height() const;  // always positive
  int BitCount() const { return header_ ? header_->bitCount : 0; }
  bool IsTopDown() const { return header_ && header_->height < 0; }

  NxBitmapInfoHeader* Header() const { return header_; }
  uint8_t* Row0() const { return row0_; }
  uint8_t* Pixels() const { return pixels_; }
  uint8_t* Row(int y) const { return row0_ + static_cast<ptrdiff_t>(y) * pitch_; }
  ptrdiff_t Pitch() const { return pitch_; }
  uint32_t ColorEntries() const { return colorEntries_; }
  // The colour table (blue, green, red, reserved per entry), right after the header.
  const uint8_t* ColorTable() const;
  // Red, green, blue and alpha masks of 16- and 32-bit pixels: those of the
  // header with compression 3 (alpha only from headers of 56 bytes or more),
  // otherwise 5-5-5 for 16 bits and 8-8-8 for 32 bits; alpha 0 means none.
  void Masks(uint32_t masks[4]) const;

  // Stride of a row, or 0 when width or bits make no valid image.
  static size_t StrideFor(int width, int bits);
  // Colour-table entries the header implies (the masks of a 40-byte header
  // with compression 3 count as three entries).
  static uint32_t ColorEntriesFor(const NxBitmapInfoHeader& header);

 private:
  NxBitmapInfoHeader* header_ = nullptr;
  uint8_t* row0_ = nullptr;
  uint8_t* pixels_ = nullptr;
  uint32_t colorEntries_ = 0;
  ptrdiff_t pitch_ = 0;
  bool ownsMemory_ = false;
};

}  // namespace marl::image
