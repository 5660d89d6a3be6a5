// The BMP loader: Windows bitmaps of 1, 4, 8, 16, 24 and 32 bits per pixel,
// plain, with bit fields, or run-length encoded (RLE8, RLE4), stored bottom-up
// or top-down, with or without the 14-byte file header, with the 40-byte
// information header or a longer one (108 and 124 bytes), and the old 12-byte
// core header.
//
// The pixels follow the colour table directly; the file header's pixel offset
// is only consulted for headers longer than 40 bytes, whose files commonly
// leave room (an embedded profile, or masks repeated after the header) that
// the offset accounts for. Sizes are checked against the file before anything
// is allocated, and run-length runs that leave the image are clipped.
#include <algorithm>
#include <cstring>
#include <vector>

#include "image/image_loader.h"

namespace marl::image {

namespace {

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

bool PermittedBits(unsigned bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

constexpr uint32_t kCoreHeaderSize = 12;

bool ReadExactly(CNxFile& file, void* buffer, size_t count) {
  return file.Read(buffer, count) == count;
}

// Writes decoded run-length pixels into the image's pixel memory, one row
// after another from the first row in memory; pixels beyond the width or
// after the last row are dropped.
class RunWriter {
 public:
  RunWriter(CNxDIBImage& image, int bits)
      : pixels_(image.Pixels()), stride_(image.Stride()), width_(image.Width()),
        rows_(image.Height()), bits_(bits) {}

  void Put(uint8_t value) {
    if (x_ < width_ && row_ < rows_) {
      uint8_t* row = pixels_ + static_cast<size_t>(row_) * stride_;
      if (bits_ == 8) {
        row[x_] = value;
      } else if (x_ & 1) {
        row[x_ >> 1] = static_cast<uint8_t>((row[x_ >> 1] & 0xF0) | (value & 0x0F));
      } else {
        row[x_ >> 1] = static_cast<uint8_t>((row[x_ >> 1] & 0x0F) | (value << 4));
      }
    }
    if (x_ < width_ + 1) ++x_;  // stays past the edge without overflowing
  }
  void EndLine() {
    x_ = 0;
    if (row_ < rows_) ++row_;
  }

 private:
  uint8_t* pixels_;
  size_t stride_;
  int width_;
  int rows_;
  int bits_;
  int x_ = 0;
  int row_ = 0;
};

// Decodes RLE8 (bits 8) or RLE4 (bits 4). True when the end-of-bitmap escape
// is reached; the delta escape and data that ends first fail.
bool DecodeRuns(const uint8_t* data, size_t size, CNxDIBImage& image, int bits) {
  RunWriter out(image, bits);
  size_t i = 0;
  while (i + 2 <= size) {
    uint8_t count = data[i], value = data[i + 1];
    i += 2;
    if (count != 0) {
      for (unsigned n = 0; n < count; ++n) {
        out.Put(bits == 8 ? value : (n & 1) ? (value & 0x0F) : (value >> 4));
      }
      continue;
    }
    switch (value) {
      case 0: out.EndLine(); break;
      case 1: return true;
      case 2: return false;
      default: {
        size_t bytes = bits == 8 ? value : (value + 1u) / 2;
        size_t padded = (bytes + 1) & ~size_t{1};
        if (size - i < padded) return false;
        for (unsigned n = 0; n < value; ++n) {
          uint8_t b = data[i + (bits == 8 ? n : n / 2)];
          out.Put(bits == 8 ? b : (n & 1) ? (b & 0x0F) : (b >> 4));
        }
        i += padded;
        break;
      }
    }
  }
  return false;
}

}  // namespace

bool CNxBMPImageLoader::Accepts(const uint8_t* bytes, size_t count) const {
  uint8_t head[32] = {};
  // An empty buffer may come without any storage behind it.
  if (count > 0) std::memcpy(head, bytes, count < sizeof head ? count : sizeof head);
  bool file_header = head[0] == 'B' && head[1] == 'M';
  const uint8_t* info = head + (file_header ? 14 : 0);
  uint32_t size = Le32(info);
  if (file_header && size == kCoreHeaderSize) {
    return Le16(info + 8) == 1 && PermittedBits(Le16(info + 10));
  }
  return size >= 40 && Le16(info + 12) == 1 && PermittedBits(Le16(info + 14));
}

std::unique_ptr<CNxDIBImage> CNxBMPImageLoader::Decode(CNxFile& file) {
  const int64_t start = file.Seek(0, NXSEEK_CUR);
  const int64_t file_size = file.Size();
  if (start < 0 || file_size < start) return nullptr;
  // Bytes of the file not yet read; every size below is checked against it
  // before it is read or allocated.
  int64_t left = file_size - start;

  uint8_t word[4];
  if (!ReadExactly(file, word, 2)) return nullptr;
  bool has_file_header = word[0] == 'B' && word[1] == 'M';
  uint32_t pixel_offset = 0;  // from the start of the file, when there is a file header
  uint32_t header_size;
  if (has_file_header) {
    uint8_t rest[12];
    if (!ReadExactly(file, rest, 12) || !ReadExactly(file, word, 4)) return nullptr;
    pixel_offset = Le32(rest + 8);
    header_size = Le32(word);
    left -= 18;
  } else {
    if (!ReadExactly(file, word + 2, 2)) return nullptr;
    header_size = Le32(word);
    left -= 4;
  }

  // The information header, normalised to at least 40 bytes.
  std::vector<uint8_t> header;
  std::vector<uint8_t> table;
  NxBitmapInfoHeader info{};
  if (header_size == kCoreHeaderSize && has_file_header) {
    uint8_t core[8];
    if (!ReadExactly(file, core, 8)) return nullptr;
    left -= 8;
    info.size = 40;
    info.width = Le16(core);
    info.height = Le16(core + 2);
    info.planes = Le16(core + 4);
    info.bitCount = Le16(core + 6);
    info.compression = NXBI_RGB;
    if (info.planes != 1 || !PermittedBits(info.bitCount)) return nullptr;
    // Core tables have 3-byte entries, and files may give fewer than the
    // depth addresses: the pixel offset tells how many.
    if (info.bitCount <= 8) {
      uint32_t entries = 1u << info.bitCount;
      uint32_t table_end = 14 + kCoreHeaderSize;
      if (pixel_offset > table_end && (pixel_offset - table_end) / 3 < entries) {
        entries = (pixel_offset - table_end) / 3;
      }
      if (int64_t{3} * entries > left) return nullptr;
      std::vector<uint8_t> triples(3 * size_t{entries});
      if (!ReadExactly(file, triples.data(), triples.size())) return nullptr;
      left -= static_cast<int64_t>(triples.size());
      table.resize(4 * size_t{entries});
      for (uint32_t e = 0; e < entries; ++e) std::memcpy(&table[4 * e], &triples[3 * e], 3);
      info.clrUsed = entries;
    }
    header.resize(40);
    std::memcpy(header.data(), &info, 40);
  } else {
    if (header_size < 40 || header_size - 4 > left) return nullptr;
    header.resize(header_size);
    std::memcpy(header.data(), &header_size, 4);
    if (!ReadExactly(file, header.data() + 4, header_size - 4)) return nullptr;
    left -= header_size - 4;
    std::memcpy(&info, header.data(), 40);
    if (info.planes != 1) return nullptr;

    // Colour table (and the masks of a 40-byte header with bit fields). The
    // tables that 16-, 24- and 32-bit files may carry are read past as well,
    // since the pixels follow them.
    uint64_t table_bytes = 4 * uint64_t{info.clrUsed};
    if (info.bitCount <= 8 && info.clrUsed == 0) table_bytes = 4u << info.bitCount;
    if (info.compression == NXBI_BITFIELDS && header_size == 40) table_bytes += 12;
    if (table_bytes > static_cast<uint64_t>(left)) return nullptr;
    table.resize(static_cast<size_t>(table_bytes));
    if (!table.empty() && !ReadExactly(file, table.data(), table.size())) return nullptr;
    left -= static_cast<int64_t>(table_bytes);

    // Bit fields need their masks whole: after a 40-byte header, or inside
    // a header of 52 bytes or more.
    if (info.compression == NXBI_BITFIELDS && header_size > 40 && header_size < 52) return nullptr;
    if (header_size > 40) {
      int64_t here = file.Seek(0, NXSEEK_CUR);
      if (has_file_header && here >= 0 && start + int64_t{pixel_offset} > here &&
          start + int64_t{pixel_offset} <= file_size) {
        // A gap before the pixels that the file header accounts for.
        int64_t target = start + pixel_offset;
        if (file.Seek(target, NXSEEK_SET) != target) return nullptr;
        left = file_size - target;
      } else if (!has_file_header && info.compression == NXBI_BITFIELDS && left >= 12) {
        // Headerless bitmaps with a long header (clipboard dumps) may repeat
        // the three masks after it, as a 40-byte header would have them.
        uint8_t repeated[12];
        if (!ReadExactly(file, repeated, 12)) return nullptr;
        if (std::memcmp(repeated, header.data() + 40, 12) == 0) {
          left -= 12;
        } else if (file.Seek(-12, NXSEEK_CUR) < 0) {
          return nullptr;
        }
      }
    }
  }

  const uint32_t compression = info.compression;
  int rle_bits = 0;
  if (compression == NXBI_RLE8 || compression == NXBI_RLE4) {
    rle_bits = compression == NXBI_RLE8 ? 8 : 4;
    if (info.bitCount != rle_bits) return nullptr;
    info.compression = NXBI_RGB;
    std::memcpy(header.data() + 16, &info.compression, 4);
  } else if (compression != NXBI_RGB && compression != NXBI_BITFIELDS) {
    return nullptr;
  }

  // Header and kept table in one block, as AllocateFromHeader expects them.
  uint32_t keep = CNxDIBImage::ColorEntriesFor(info);
  std::vector<uint8_t> block(header.size() + 4 * size_t{keep}, 0);
  std::memcpy(block.data(), header.data(), header.size());
  size_t kept_bytes = std::min(table.size(), 4 * size_t{keep});
  if (kept_bytes != 0) std::memcpy(block.data() + header.size(), table.data(), kept_bytes);
  auto* block_header = reinterpret_cast<NxBitmapInfoHeader*>(block.data());

  // Plain pixels must all be in the file: checked before allocating, so a
  // header that claims a huge picture in a small file costs nothing.
  if (rle_bits == 0) {
    size_t stride = CNxDIBImage::StrideFor(info.width, info.bitCount);
    if (stride == 0 || info.height == 0) return nullptr;
    uint64_t rows = info.height < 0 ? uint64_t{0} - static_cast<int64_t>(info.height) : info.height;
    if (rows * stride > static_cast<uint64_t>(left)) return nullptr;
  } else if (info.sizeImage > left) {
    return nullptr;
  }

  auto image = std::make_unique<CNxDIBImage>();
  // Plain pixels are read over the whole pixel memory; runs need it zeroed.
  if (!image->AllocateFromHeader(block_header, rle_bits != 0)) return nullptr;

  if (rle_bits == 0) {
    if (!ReadExactly(file, image->Pixels(), image->PixelBytes())) return nullptr;
    return image;
  }
  std::vector<uint8_t> runs(static_cast<size_t>(left));
  size_t got = file.Read(runs.data(), runs.size());
  if (!DecodeRuns(runs.data(), got, *image, rle_bits)) return nullptr;
  return image;
}

}  // namespace marl::image
