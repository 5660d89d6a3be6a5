// Surfaces load picture files: palette, 24-bit and 32-bit pictures with
// their channels in any order, and damaged files refused.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "engine/nx_surface.h"
#include "resource/nx_file.h"

namespace marl::engine {
using resource::CNxFile;
using resource::NXFILE_READ;
namespace {

// Appends the four bytes of v in host byte order; the BMP format stores its fields little-endian,
// which this order matches on little-endian machines.
void Put32(std::string& s, uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); }
void Put16(std::string& s, uint16_t v) { s.append(reinterpret_cast<const char*>(&v), 2); }

// A bottom-up BMP with a 40-byte header; rows given top row first.
std::string Bmp(int width, int height, int bits, uint32_t compression,
                const std::vector<uint32_t>& table, const std::vector<std::string>& rows_top_first) {
  // Builds the 40-byte info header in order: size, width, height, planes, bit count, compression,
  // image size, two resolutions, colours used and colours important. A positive height means the
  // rows are stored bottom-up.
  std::string info;
  Put32(info, 40);
  Put32(info, static_cast<uint32_t>(width));
  Put32(info, static_cast<uint32_t>(height));
  Put16(info, 1);
  Put16(info, static_cast<uint16_t>(bits));
  Put32(info, compression);
  Put32(info, 0);  // image size
  Put32(info, 0);
  Put32(info, 0);
  // Only palette pictures declare a table length. With compression 3, the three entries written
  // after the header are read as the red, green and blue masks instead.
  Put32(info, bits <= 8 ? static_cast<uint32_t>(table.size()) : 0);  // colours used
  Put32(info, 0);
  for (uint32_t t : table) Put32(info, t);
  std::string pixels;
  // Walking the rows in reverse stores the bottom row first. Each row is padded with zeros to a
  // multiple of four bytes, so a 6-byte row of two 24-bit pixels gains 2 bytes.
  for (auto it = rows_top_first.rbegin(); it != rows_top_first.rend(); ++it) {
    std::string row = *it;
    while (row.size() % 4) row += '\0';
    pixels += row;
  }
  std::string file = "BM";
  // The file header holds the total size, a reserved zero and the pixel offset 14 + info.size().
  // For the two-entry palette case that offset is 14 + 48 = 62.
  Put32(file, static_cast<uint32_t>(14 + info.size() + pixels.size()));
  Put32(file, 0);
  Put32(file, static_cast<uint32_t>(14 + info.size()));
  return file + info + pixels;
}

uint32_t PixelAt(const engine::CNxSurface& s, int x, int y) { return s.Row32(y)[x]; }

std::string WriteTemp(const std::string& name, const std::string& bytes) {
  std::string path = testing::TempDir() + "/" + name;
  // The temporary stream is flushed and closed at the end of this statement, before the path is
  // returned and opened for reading.
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

TEST(SurfaceLoadImage, PicturesOfEveryKind) {
  struct Case {
    const char* name;
    std::string bytes;
    // A bottom_left of 0 means that pixel is not checked, as in the one-row case.
    uint32_t top_left, top_right, bottom_left;  // 0xAARRGGBB
  } cases[] = {
      {"palette.bmp",
       Bmp(2, 2, 8, 0, {0x00112233, 0x00445566}, {std::string("\x00\x01", 2), std::string("\x01\x00", 2)}),
       0xFF112233, 0xFF445566, 0xFF445566},
      {"rgb24.bmp",
       Bmp(2, 2, 24, 0, {}, {std::string("\x03\x02\x01\x06\x05\x04", 6), std::string("\x09\x08\x07\x00\x00\x00", 6)}),
       0xFF010203, 0xFF040506, 0xFF070809},
      // 32 bits with red in the low byte and blue in the third: converted.
      {"masked32.bmp",
       Bmp(2, 1, 32, 3, {0x000000FF, 0x0000FF00, 0x00FF0000},
           {std::string("\x10\x20\x30\x00\x40\x50\x60\x00", 8)}),
       0xFF102030, 0xFF405060, 0},
  };
  for (const auto& c : cases) {
    CNxFile file(WriteTemp(c.name, c.bytes), NXFILE_READ);
    ASSERT_TRUE(file.IsOpen()) << c.name;
    engine::CNxSurface surface(32);
    ASSERT_TRUE(surface.LoadImage(&file)) << c.name;
    // The alpha byte is forced to FF before comparing, so only the colour channels are checked.
    EXPECT_EQ(PixelAt(surface, 0, 0) | 0xFF000000u, c.top_left) << c.name;
    EXPECT_EQ(PixelAt(surface, 1, 0) | 0xFF000000u, c.top_right) << c.name;
    if (c.bottom_left) {
      EXPECT_EQ(PixelAt(surface, 0, 1) | 0xFF000000u, c.bottom_left) << c.name;
    }
  }
}

TEST(SurfaceLoadImage, DamagedPicturesAreRefused) {
  std::string good = Bmp(2, 2, 24, 0, {}, {std::string(6, '\1'), std::string(6, '\2')});
  // The first 30 bytes hold the 14-byte file header and only the first 16 bytes of the 40-byte
  // info header.
  CNxFile file(WriteTemp("cut.bmp", good.substr(0, 30)), NXFILE_READ);
  engine::CNxSurface surface(32);
  EXPECT_FALSE(surface.LoadImage(&file));
  // A null file is refused too, and after both failures the surface holds no pixels.
  EXPECT_FALSE(surface.LoadImage(nullptr));
  EXPECT_FALSE(surface.HasPixels());
}

}  // namespace
}  // namespace marl::engine
