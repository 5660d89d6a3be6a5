// Helpers of the image tests: building small BMP files byte by byte, decoding
// through the runtime's loaders, and reading reference PNGs with libpng's
// simplified API (an independent decoder path) as 0xAARRGGBB words.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "image/dib_image.h"
#include "image/image_loader.h"
#include "resource/memory_file.h"

namespace marl::image::test {

struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> argb;  // top row first
  uint32_t At(int x, int y) const { return argb[static_cast<size_t>(y) * width + x]; }
};

inline void Put16(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
inline void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

struct BmpSpec {
  int width = 1;
  int height = 1;  // negative: top-down
  int bits = 24;
  uint32_t compression = 0;
  uint32_t clr_used = 0;
  uint32_t size_image = 0;
  uint32_t header_size = 40;
  bool file_header = true;
  uint32_t pixel_offset = 0;  // 0: right after the table
  std::string header_tail;    // bytes 40.. of a longer header
  std::string table;          // colour table (and masks) bytes
  std::string pixels;         // exactly as stored
};

inline std::string MakeBmp(const BmpSpec& s) {
  std::string info;
  Put32(info, s.header_size);
  Put32(info, static_cast<uint32_t>(s.width));
  Put32(info, static_cast<uint32_t>(s.height));
  Put16(info, 1);
  Put16(info, static_cast<uint32_t>(s.bits));
  Put32(info, s.compression);
  Put32(info, s.size_image);
  Put32(info, 2835);
  Put32(info, 2835);
  Put32(info, s.clr_used);
  Put32(info, 0);
  info += s.header_tail;
  info.resize(s.header_size, '\0');
  std::string out;
  if (s.file_header) {
    uint32_t offset = s.pixel_offset ? s.pixel_offset
                                     : static_cast<uint32_t>(14 + info.size() + s.table.size());
    out = "BM";
    Put32(out, static_cast<uint32_t>(14 + info.size() + s.table.size() + s.pixels.size()));
    Put32(out, 0);
    Put32(out, offset);
  }
  return out + info + s.table + s.pixels;
}

// The image's pixels through the 32-bit conversion, as a bitmap would hold them.
inline Pixels ToArgb(const CNxDIBImage& image) {
  Pixels p;
  p.width = image.Width();
  p.height = image.Height();
  NxBitmapInfoHeader header{};
  header.size = 40;
  header.width = p.width;
  header.height = -p.height;
  header.planes = 1;
  header.bitCount = 32;
  CNxDIBImage target;
  if (!target.AllocateFromHeader(&header) || !target.ConvertFrom(0, 0, image, nullptr)) return Pixels{};
  p.argb.resize(static_cast<size_t>(p.width) * p.height);
  for (int y = 0; y < p.height; ++y) std::memcpy(&p.argb[static_cast<size_t>(y) * p.width], target.Row(y), 4 * size_t(p.width));
  return p;
}

inline std::unique_ptr<CNxDIBImage> DecodeBytes(const std::string& bytes) {
  marl::resource::CKvMemoryFile file;
  file.OpenMemory(bytes.data(), bytes.size());
  CNxImageLoader loader;
  return loader.Decode(file);
}

inline std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// libpng's own simplified decode to BGRA: a reference independent of ours.
inline bool ReadReferencePng(const std::string& path, Pixels& out) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_BGRA;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.argb.assign(static_cast<size_t>(out.width) * out.height, 0);
  if (!png_image_finish_read(&image, nullptr, out.argb.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  return true;
}

// libpng's full expansion of a file to 8-bit blue, green, red, alpha without
// gamma handling: another path through libpng than the loader's layouts.
inline bool ReadExpandedPng(const std::string& path, Pixels& out) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_bgr(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  out.width = static_cast<int>(png_get_image_width(png, info));
  out.height = static_cast<int>(png_get_image_height(png, info));
  out.argb.assign(static_cast<size_t>(out.width) * out.height, 0);
  for (int y = 0; y < out.height; ++y) rows.push_back(reinterpret_cast<png_bytep>(&out.argb[static_cast<size_t>(y) * out.width]));
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return true;
}

// Collects libpng messages instead of showing them.
struct CapturedMessages {
  static std::vector<std::string>& Titles() { static std::vector<std::string> t; return t; }
  static std::vector<std::string>& Texts() { static std::vector<std::string> t; return t; }
  static void Sink(const std::string& title, const std::string& text, unsigned) {
    Titles().push_back(title);
    Texts().push_back(text);
  }
  static void Install() {
    Titles().clear();
    Texts().clear();
    SetImageMessageSink(Sink);
  }
};

}  // namespace marl::image::test
