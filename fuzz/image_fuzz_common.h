// Shared by the image fuzz targets: decode with one format loader from a
// memory file, then convert the image into a 32-bit and an 8-bit image, so
// that every pixel path of the decoded format is exercised.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "image/dib_image.h"
#include "image/image_loader.h"
#include "resource/memory_file.h"

namespace marl::image::fuzz {

inline void QuietSink(const std::string&, const std::string&, unsigned) {}

inline void DecodeAndConvert(CNxDIBImageLoader& loader, const uint8_t* data, size_t size) {
  // Hostile headers may ask for large pictures; keep each run cheap.
  SetImageMemoryLimit(size_t{4} << 20);
  SetImageMessageSink(QuietSink);
  loader.Accepts(data, size);
  resource::CKvMemoryFile file;
  file.OpenMemory(data, size);
  auto image = loader.Decode(file);
  if (!image) return;
  for (int bits : {32, 8}) {
    // An 8-bit image's header is followed by its 256-entry colour table.
    alignas(NxBitmapInfoHeader) uint8_t block[40 + 1024] = {};
    NxBitmapInfoHeader header{};
    header.size = 40;
    header.width = image->Width() < 64 ? image->Width() : 64;
    header.height = -(image->Height() < 64 ? image->Height() : 64);
    header.planes = 1;
    header.bitCount = static_cast<uint16_t>(bits);
    std::memcpy(block, &header, sizeof header);
    CNxDIBImage target;
    if (!target.AllocateFromHeader(reinterpret_cast<NxBitmapInfoHeader*>(block))) continue;
    // Offsets make the clipping run as well as the conversion.
    target.ConvertFrom(-3, 5, *image, nullptr);
  }
}

}  // namespace marl::image::fuzz
