// Tests of the BMP loader on files built byte by byte: every depth in both
// orientations with and without the file header, bit fields, longer headers,
// run-length encodings, and the damaged files that must be refused or clipped.
#include <gtest/gtest.h>

#include "test_image_util.h"

using namespace marl::image;
using namespace marl::image::test;

namespace {

// Row bytes of raw values (indices or pixel words) at a depth, padded to 4.
std::string EncodeRow(const std::vector<uint32_t>& values, int bits) {
  std::string row;
  if (bits < 8) {
    size_t bytes = (values.size() * bits + 7) / 8;
    row.assign(bytes, '\0');
    for (size_t i = 0; i < values.size(); ++i) {
      size_t bit = i * bits;
      row[bit / 8] = static_cast<char>(row[bit / 8] | (values[i] << (8 - bits - bit % 8)));
    }
  } else {
    for (uint32_t v : values) {
      for (int b = 0; b < bits / 8; ++b) row += static_cast<char>((v >> (8 * b)) & 0xFF);
    }
  }
  while (row.size() % 4) row += '\0';
  return row;
}

std::string Palette(const std::vector<uint32_t>& argb) {
  std::string t;
  for (uint32_t c : argb) Put32(t, c & 0xFFFFFF);
  return t;
}

// A 2 x 2 picture: the values of the top row, then of the bottom row.
std::string Pixels2x2(const std::vector<uint32_t>& v, int bits, bool top_down) {
  std::string top = EncodeRow({v[0], v[1]}, bits), bottom = EncodeRow({v[2], v[3]}, bits);
  return top_down ? top + bottom : bottom + top;
}

Pixels Decode(const std::string& bytes) {
  auto image = DecodeBytes(bytes);
  return image ? ToArgb(*image) : Pixels{};
}

// An 8-bit 2 x 1 picture with a header of `header_size` bytes and a table
// of two colours, 0xFF112233 and 0xFF445566: its pixels are indices 1, 0.
std::string TwoColourPicture(uint32_t header_size, bool file_header) {
  BmpSpec spec;
  spec.header_size = header_size;
  spec.file_header = file_header;
  spec.width = 2;
  spec.height = 1;
  spec.bits = 8;
  spec.clr_used = 2;
  spec.table = Palette({0xFF112233, 0xFF445566});
  spec.pixels = EncodeRow({1, 0}, 8);
  return MakeBmp(spec);
}

}  // namespace

TEST(BmpLoader, EveryDepthOrientationAndFileHeader) {
  const uint32_t red = 0xFFFF0000, green = 0xFF00FF00, blue = 0xFF0000FF, white = 0xFFFFFFFF,
                 black = 0xFF000000;
  struct Case {
    const char* label;
    int bits;
    uint32_t compression;
    std::string table;
    std::vector<uint32_t> values;
    std::vector<uint32_t> expected;
  } cases[] = {
      {"1 bit", 1, 0, Palette({black, white}), {1, 0, 0, 1}, {white, black, black, white}},
      {"4 bits", 4, 0, Palette({red, green, blue, white}), {0, 1, 2, 3}, {red, green, blue, white}},
      {"8 bits", 8, 0, Palette({red, green, blue, white}), {3, 2, 1, 0}, {white, blue, green, red}},
      {"16 bits 5-5-5", 16, 0, "", {0x7C00, 0x03E0, 0x001F, 0x7FFF}, {red, green, blue, white}},
      {"16 bits 5-6-5", 16, 3, [] { std::string t; Put32(t, 0xF800); Put32(t, 0x07E0); Put32(t, 0x001F); return t; }(),
       {0xF800, 0x07E0, 0x001F, 0xFFFF}, {red, green, blue, white}},
      {"24 bits", 24, 0, "", {0xFF0000, 0x00FF00, 0x0000FF, 0x123456}, {red, green, blue, 0xFF123456}},
      // The fourth byte of 32-bit pixels is alpha, 0 included.
      {"32 bits", 32, 0, "", {0x80FF0000, 0x0000FF00, 0xFF0000FF, 0x01020304},
       {0x80FF0000, 0x0000FF00, 0xFF0000FF, 0x01020304}},
      {"32 bits, fields in another order", 32, 3,
       [] { std::string t; Put32(t, 0x000000FF); Put32(t, 0x0000FF00); Put32(t, 0x00FF0000); return t; }(),
       {0x000000FF, 0x0000FF00, 0x00FF0000, 0x00563412}, {red, green, blue, 0xFF123456}},
  };
  for (const Case& c : cases) {
    for (bool top_down : {false, true}) {
      for (bool file_header : {true, false}) {
        BmpSpec s;
        s.width = 2;
        s.height = top_down ? -2 : 2;
        s.bits = c.bits;
        s.compression = c.compression;
        s.clr_used = c.bits <= 8 ? static_cast<uint32_t>(c.table.size() / 4) : 0;
        s.file_header = file_header;
        s.table = c.table;
        s.pixels = Pixels2x2(c.values, c.bits, top_down);
        Pixels p = Decode(MakeBmp(s));
        ASSERT_EQ(p.argb.size(), 4u) << c.label << " top_down=" << top_down << " file_header=" << file_header;
        for (int i = 0; i < 4; ++i) {
          EXPECT_EQ(p.argb[i], c.expected[i]) << c.label << " pixel " << i << " top_down=" << top_down
                                              << " file_header=" << file_header;
        }
      }
    }
  }
}

TEST(BmpLoader, ImageKeepsFileOrientationAndFormat) {
  BmpSpec s;
  s.width = 3;
  s.height = 2;
  s.bits = 8;
  s.table = Palette({0, 0, 0});
  s.clr_used = 3;
  s.pixels = EncodeRow({0, 1, 2}, 8) + EncodeRow({2, 1, 0}, 8);
  auto image = DecodeBytes(MakeBmp(s));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->BitCount(), 8);
  EXPECT_EQ(image->ColorEntries(), 3u);
  EXPECT_FALSE(image->IsTopDown());
  EXPECT_EQ(image->Pitch(), -4);
  EXPECT_EQ(image->Row(0), image->Pixels() + 4);  // the top row is stored last
  EXPECT_EQ(image->Row(0)[0], 2);
  EXPECT_EQ(image->PixelBytes(), 8u);
}

TEST(BmpLoader, PixelOffsetOfFileHeaderIsNotUsedFor40ByteHeaders) {
  BmpSpec s;
  s.width = 1;
  s.height = 1;
  s.bits = 24;
  s.pixel_offset = 200;  // nonsense: the pixels are right after the header
  s.pixels = EncodeRow({0x112233}, 24);
  Pixels p = Decode(MakeBmp(s));
  ASSERT_EQ(p.argb.size(), 1u);
  EXPECT_EQ(p.argb[0], 0xFF112233u);
}

TEST(BmpLoader, UnusedTablesOfDeepImagesAreSkipped) {
  for (int bits : {16, 24, 32}) {
    BmpSpec s;
    s.width = 1;
    s.height = 1;
    s.bits = bits;
    s.clr_used = 2;
    s.table = Palette({0x00ABCDEF, 0x00ABCDEF});
    s.pixels = EncodeRow({bits == 16 ? 0x7FFFu : 0xFF102030u}, bits);
    Pixels p = Decode(MakeBmp(s));
    ASSERT_EQ(p.argb.size(), 1u) << bits;
    EXPECT_EQ(p.argb[0], bits == 16 ? 0xFFFFFFFFu : bits == 24 ? 0xFF102030u : 0xFF102030u) << bits;
  }
}

// Headers of 108 and 124 bytes carry their masks inside; the colour table and
// the pixels come after the whole header.
TEST(BmpLoader, LongHeaders) {
  for (uint32_t size : {108u, 124u}) {
    for (bool file_header : {true, false}) {
      Pixels p = Decode(TwoColourPicture(size, file_header));
      ASSERT_EQ(p.argb.size(), 2u) << size;
      EXPECT_EQ(p.argb[0], 0xFF445566u);
      EXPECT_EQ(p.argb[1], 0xFF112233u);

      BmpSpec fields;
      fields.header_size = size;
      fields.file_header = file_header;
      fields.width = 2;
      fields.height = 1;
      fields.bits = 16;
      fields.compression = 3;
      // Red 4 bits, green 4 bits, blue 4 bits, alpha 4 bits.
      Put32(fields.header_tail, 0x0F00);
      Put32(fields.header_tail, 0x00F0);
      Put32(fields.header_tail, 0x000F);
      Put32(fields.header_tail, 0xF000);
      fields.pixels = EncodeRow({0xFF00, 0x70F0}, 16);
      p = Decode(MakeBmp(fields));
      ASSERT_EQ(p.argb.size(), 2u) << size;
      EXPECT_EQ(p.argb[0], 0xFFFF0000u) << size;
      EXPECT_EQ(p.argb[1], 0x7700FF00u) << size;
    }
  }
}

// The colour table starts where the header ends, whatever the header's
// length: after 41 to 43 bytes it lies off the 4-byte grid (read as bytes;
// the sanitizer build checks that no entry is loaded as a misaligned word).
TEST(BmpLoader, ColourTableAfterAHeaderOfAnyLength) {
  for (uint32_t size : {41u, 42u, 43u, 44u}) {
    for (bool file_header : {true, false}) {
      Pixels p = Decode(TwoColourPicture(size, file_header));
      ASSERT_EQ(p.argb.size(), 2u) << size;
      EXPECT_EQ(p.argb[0], 0xFF445566u) << size;
      EXPECT_EQ(p.argb[1], 0xFF112233u) << size;
    }
  }
}

TEST(BmpLoader, CoreHeader) {
  std::string file = "BM";
  Put32(file, 0);
  Put32(file, 0);
  Put32(file, 14 + 12 + 6);
  Put32(file, 12);
  Put16(file, 2);
  Put16(file, 1);
  Put16(file, 1);
  Put16(file, 8);
  file += std::string("\x01\x02\x03\x04\x05\x06", 6);  // two 3-byte entries
  file += EncodeRow({1, 0}, 8);
  Pixels p = Decode(file);
  ASSERT_EQ(p.argb.size(), 2u);
  EXPECT_EQ(p.argb[0], 0xFF060504u);
  EXPECT_EQ(p.argb[1], 0xFF030201u);
}

namespace {

std::string Rle(int bits, int width, int height, const std::string& runs, uint32_t size_image = 0) {
  BmpSpec s;
  s.width = width;
  s.height = height;
  s.bits = bits;
  s.compression = bits == 8 ? 1 : 2;
  s.table = Palette({0xFF000000, 0xFF0000FF, 0xFF00FF00, 0xFFFF0000});
  s.clr_used = 4;
  s.size_image = size_image ? size_image : static_cast<uint32_t>(runs.size());
  s.pixels = runs;
  return MakeBmp(s);
}

// Indices of the decoded picture, top row first.
std::vector<int> Indices(const std::string& file) {
  auto image = DecodeBytes(file);
  std::vector<int> out;
  if (!image) return out;
  const uint32_t pal[4] = {0xFF000000, 0xFF0000FF, 0xFF00FF00, 0xFFFF0000};
  Pixels p = ToArgb(*image);
  for (uint32_t v : p.argb) out.push_back(static_cast<int>(std::find(pal, pal + 4, v) - pal));
  return out;
}

std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

}  // namespace

TEST(BmpLoader, RunLengthEncodings) {
  struct Case {
    const char* label;
    int bits, width, height;
    std::string runs;
    std::vector<int> expected;  // top row first; empty: refused
  } cases[] = {
      // The first decoded line is the bottom row of a bottom-up picture.
      {"rle8 runs", 8, 4, 2, B({2, 1, 2, 3, 0, 0, 4, 2, 0, 1}), {2, 2, 2, 2, 1, 1, 3, 3}},
      {"rle8 absolute", 8, 4, 1, B({0, 3, 1, 2, 3, 0, 1, 0, 0, 1}), {1, 2, 3, 0}},
      {"rle8 early line end", 8, 3, 2, B({1, 3, 0, 0, 3, 2, 0, 1}), {2, 2, 2, 3, 0, 0}},
      {"rle8 early end", 8, 2, 2, B({2, 1, 0, 1}), {0, 0, 1, 1}},
      {"rle8 delta", 8, 2, 2, B({0, 2, 1, 1, 0, 1}), {}},
      {"rle8 without end", 8, 2, 1, B({2, 1}), {}},
      {"rle8 absolute cut", 8, 8, 1, B({0, 5, 1, 1}), {}},
      // Runs past the right edge and past the last row are clipped.
      {"rle8 past edge", 8, 2, 1, B({200, 3, 0, 0, 200, 1, 0, 1}), {3, 3}},
      {"rle8 past rows", 8, 1, 1, B({0, 0, 0, 0, 0, 0, 5, 2, 0, 1}), {0}},
      {"rle8 absolute past edge", 8, 2, 1, B({0, 4, 1, 2, 3, 3, 0, 1}), {1, 2}},
      {"rle4 runs", 4, 5, 1, B({5, 0x12, 0, 1}), {1, 2, 1, 2, 1}},
      // Runs that start in the middle of a byte.
      {"rle4 odd start", 4, 4, 1, B({1, 0x30, 3, 0x12, 0, 1}), {3, 1, 2, 1}},
      {"rle4 absolute", 4, 4, 1, B({1, 0x20, 0, 3, 0x31, 0x20, 0, 1}), {2, 3, 1, 2}},
      {"rle4 past edge", 4, 3, 1, B({0, 5, 0x12, 0x31, 0x20, 0, 0, 1}), {1, 2, 3}},
  };
  for (const Case& c : cases) EXPECT_EQ(Indices(Rle(c.bits, c.width, c.height, c.runs)), c.expected) << c.label;
  // The header's image size must be in the file.
  EXPECT_EQ(Indices(Rle(8, 2, 1, B({2, 1, 0, 1}), 100)), std::vector<int>{});
  // A run-length encoding that does not match the depth is refused.
  BmpSpec mismatch;
  mismatch.bits = 24;
  mismatch.compression = 1;
  mismatch.pixels = B({1, 1, 0, 1});
  EXPECT_EQ(DecodeBytes(MakeBmp(mismatch)), nullptr);
}

TEST(BmpLoader, DamagedFilesAreRefused) {
  auto base = [] {
    BmpSpec s;
    s.width = 4;
    s.height = 4;
    s.bits = 8;
    s.clr_used = 2;
    s.table = Palette({0, 0xFFFFFF});
    s.pixels = std::string(16, '\1');
    return s;
  };
  BmpSpec ok = base();
  ASSERT_NE(DecodeBytes(MakeBmp(ok)), nullptr);
  std::string whole = MakeBmp(ok);

  struct Case {
    const char* label;
    std::string bytes;
  };
  std::vector<Case> cases;
  for (size_t cut : {size_t{1}, size_t{2}, size_t{10}, size_t{20}, size_t{60}, whole.size() - 1}) {
    cases.push_back({"cut", whole.substr(0, cut)});
  }
  BmpSpec s = base();
  s.width = 3000000;
  s.height = 2000000;
  cases.push_back({"huge picture in a small file", MakeBmp(s)});
  s = base();
  s.width = 1 << 16;
  s.height = 1 << 16;
  s.bits = 32;
  s.table.clear();
  s.clr_used = 0;
  cases.push_back({"pixel memory past the limit", MakeBmp(s)});
  s = base();
  s.width = -4;
  cases.push_back({"negative width", MakeBmp(s)});
  s = base();
  s.height = 0;
  cases.push_back({"zero height", MakeBmp(s)});
  s = base();
  s.clr_used = 0x40000000;
  cases.push_back({"colour table larger than the file", MakeBmp(s)});
  s = base();
  s.bits = 2;
  cases.push_back({"2 bits", MakeBmp(s)});
  s = base();
  s.compression = 4;
  cases.push_back({"compression 4", MakeBmp(s)});
  s = base();
  s.compression = 3;
  cases.push_back({"bit fields on 8 bits", MakeBmp(s)});
  // Masks that would stand half inside a 44-byte header, with and without
  // the file header.
  for (bool file_header : {true, false}) {
    s = base();
    s.bits = 32;
    s.compression = 3;
    s.clr_used = 0;
    s.table.clear();
    s.header_size = 44;
    s.file_header = file_header;
    s.pixels = std::string(64, '\1');
    cases.push_back({"bit fields in a 44-byte header", MakeBmp(s)});
  }
  s = base();
  s.header_size = 39;
  cases.push_back({"header of 39 bytes", MakeBmp(s)});
  std::string planes = whole;
  planes[14 + 12] = 2;
  cases.push_back({"two planes", planes});
  for (const Case& c : cases) EXPECT_EQ(DecodeBytes(c.bytes), nullptr) << c.label << " (" << c.bytes.size() << " bytes)";
}

// A table with more entries than 8 bits address is cut to 256, and the pixels
// are still found after the whole table.
TEST(BmpLoader, OversizedColourTableIsClipped) {
  BmpSpec s;
  s.width = 1;
  s.height = 1;
  s.bits = 8;
  s.clr_used = 300;
  std::vector<uint32_t> colours(300, 0xFF000000);
  colours[255] = 0xFF00FF00;
  s.table = Palette(colours);
  s.pixels = EncodeRow({255}, 8);
  auto image = DecodeBytes(MakeBmp(s));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->ColorEntries(), 256u);
  EXPECT_EQ(ToArgb(*image).argb[0], 0xFF00FF00u);
}

// Indices beyond a short table read no memory past it: they come out black.
TEST(BmpLoader, IndexBeyondShortTable) {
  BmpSpec s;
  s.width = 2;
  s.height = 1;
  s.bits = 8;
  s.clr_used = 1;
  s.table = Palette({0xFFFFFFFF});
  s.pixels = EncodeRow({0, 200}, 8);
  Pixels p = Decode(MakeBmp(s));
  ASSERT_EQ(p.argb.size(), 2u);
  EXPECT_EQ(p.argb[0], 0xFFFFFFFFu);
  EXPECT_EQ(p.argb[1], 0xFF000000u);
}

TEST(BmpLoader, Recognition) {
  CNxBMPImageLoader bmp;
  BmpSpec s;
  std::string with = MakeBmp(s);
  s.file_header = false;
  std::string without = MakeBmp(s);
  EXPECT_TRUE(bmp.Accepts(reinterpret_cast<const uint8_t*>(with.data()), with.size()));
  EXPECT_TRUE(bmp.Accepts(reinterpret_cast<const uint8_t*>(without.data()), without.size()));
  EXPECT_FALSE(bmp.Accepts(reinterpret_cast<const uint8_t*>("BA\0\0"), 4));
  EXPECT_FALSE(bmp.Accepts(reinterpret_cast<const uint8_t*>("BM"), 2));
  // An empty buffer may have no storage at all (an empty file's bytes).
  EXPECT_FALSE(bmp.Accepts(nullptr, 0));
  std::string bad_bits = with;
  bad_bits[14 + 14] = 3;
  EXPECT_FALSE(bmp.Accepts(reinterpret_cast<const uint8_t*>(bad_bits.data()), bad_bits.size()));
}
