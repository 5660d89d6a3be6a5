// Tests of the PNG and JPEG loaders on small files written by the test itself
// (libpng and libjpeg encoders), of format recognition with the cached
// loader, and of CNxDIBImage's conversions into 32-bit and 8-bit images.
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <zlib.h>

#include "test_image_util.h"

using namespace marl::image;
using namespace marl::image::test;

namespace {

// One PNG for MakePng to encode. The defaults are a 2 x 1, 8-bit palette image. Each entry of rows
// must already be packed at the chosen depth (depth 1 at width 2 is one byte). A gray_key of -1
// writes no gray tRNS, and an empty palette or alpha writes no chunk.
struct PngSpec {
  int width = 2;
  int height = 1;
  int depth = 8;
  int color = PNG_COLOR_TYPE_PALETTE;
  std::vector<png_color> palette;
  std::vector<uint8_t> alpha;   // tRNS of a palette image
  int gray_key = -1;            // tRNS of a gray image
  std::vector<std::vector<uint8_t>> rows;  // packed as libpng expects
};

// libpng's write callback: the io pointer is the std::string handed to png_set_write_fn, so every
// piece of encoded output is appended to it in order.
void WriteToString(png_structp png, png_bytep data, size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), length);
}

// Encodes the spec with libpng into a string. The row count should match height. A libpng error
// jumps back to the setjmp and yields an empty string, which the loaders then see as a bad file.
std::string MakePng(const PngSpec& s) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // Must be armed before any libpng call that can fail; on a longjmp both structs are freed and
  // nothing partial is returned.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return std::string();
  }
  png_set_write_fn(png, &out, WriteToString, nullptr);
  png_set_IHDR(png, info, s.width, s.height, s.depth, s.color, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!s.palette.empty()) png_set_PLTE(png, info, s.palette.data(), static_cast<int>(s.palette.size()));
  // Palette tRNS holds alphas for indexes from 0 on; by the PNG standard, indexes past its end
  // stay opaque.
  if (!s.alpha.empty()) png_set_tRNS(png, info, s.alpha.data(), static_cast<int>(s.alpha.size()), nullptr);
  // A gray tRNS names one sample value; pixels equal to it are fully transparent.
  if (s.gray_key >= 0) {
    png_color_16 key{};
    key.gray = static_cast<png_uint_16>(s.gray_key);
    png_set_tRNS(png, info, nullptr, 0, &key);
  }
  png_write_info(png, info);
  for (const auto& row : s.rows) png_write_row(png, row.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Encodes a width x height JPEG at quality 100 into memory. libjpeg allocates the output buffer
// through jpeg_mem_dest, and it is copied out before being freed.
std::string MakeJpeg(int width, int height, int components, J_COLOR_SPACE space) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = width;
  cinfo.image_height = height;
  cinfo.input_components = components;
  cinfo.in_color_space = space;
  // jpeg_set_defaults reads in_color_space, so the colour space must be set first.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 100, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(width) * components);
  // The pattern depends only on x, so the same row buffer is written for every scanline.
  while (cinfo.next_scanline < cinfo.image_height) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < components; ++c) {
        // Left half red (or dark), right half blue (or light).
        bool left = x < width / 2;
        // With 3 components, channel 0 is 255 exactly on the left half, and channels 1 and 2
        // exactly on the right. At width 16, x 0..7 give (255,0,0) and x 8..15 give (0,255,255).
        // One component gives 40 on the left, 200 on the right.
        row[x * components + c] = components == 3 ? static_cast<uint8_t>((c == 0) == left ? 255 : 0)
                                                   : static_cast<uint8_t>(left ? 40 : 200);
      }
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_compress(&cinfo);
  std::string out(reinterpret_cast<char*>(buffer), size);
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return out;
}

}  // namespace

// Without tRNS the palette stays an 8-bit image of two entries. Giving index 0 an alpha makes the
// loader widen to 32 bits, while index 1 keeps alpha 0xFF.
TEST(PngLoader, PaletteWithAndWithoutTransparency) {
  PngSpec s;
  s.palette = {{255, 0, 0}, {0, 0, 255}};
  s.rows = {{0, 1}};
  auto image = DecodeBytes(MakePng(s));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->BitCount(), 8);
  EXPECT_EQ(image->ColorEntries(), 2u);
  Pixels p = ToArgb(*image);
  EXPECT_EQ(p.argb, (std::vector<uint32_t>{0xFFFF0000, 0xFF0000FF}));

  s.alpha = {0x40};
  image = DecodeBytes(MakePng(s));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->BitCount(), 32);
  p = ToArgb(*image);
  EXPECT_EQ(p.argb, (std::vector<uint32_t>{0x40FF0000, 0xFF0000FF}));
}

// Packed samples per depth. 0x1B at depth 2 is 0,1,2,3, scaled to 0,85,170,255 in an 8-bit image.
// 0x0F,0x70 at depth 4 are nibbles 0,15,7, giving 0,255,119 (7 x 17). The 16-bit big-endian
// samples 0x1234 and 0xFEDC keep only their high bytes.
TEST(PngLoader, GrayDepths) {
  struct Case {
    int depth;
    std::vector<uint8_t> row;  // packed
    int width;
    int image_bits;
    std::vector<uint8_t> levels;
  } cases[] = {
      {1, {0x80}, 2, 1, {255, 0}},
      {2, {0x1B}, 4, 8, {0, 85, 170, 255}},
      {4, {0x0F, 0x70}, 3, 4, {0, 255, 119}},
      {8, {7, 250}, 2, 8, {7, 250}},
      {16, {0x12, 0x34, 0xFE, 0xDC}, 2, 8, {0x12, 0xFE}},
  };
  for (const Case& c : cases) {
    PngSpec s;
    s.color = PNG_COLOR_TYPE_GRAY;
    s.depth = c.depth;
    s.width = c.width;
    s.rows = {c.row};
    auto image = DecodeBytes(MakePng(s));
    ASSERT_NE(image, nullptr) << c.depth;
    EXPECT_EQ(image->BitCount(), c.image_bits) << c.depth;
    // The table has 2^depth entries up to depth 8, even when the image itself is 8 bits (depth 2
    // gives 4 entries); 16-bit gray gets a full 256.
    EXPECT_EQ(image->ColorEntries(), c.depth == 16 ? 256u : 1u << c.depth) << c.depth;
    Pixels p = ToArgb(*image);
    for (int x = 0; x < c.width; ++x) {
      uint32_t v = c.levels[x];
      EXPECT_EQ(p.argb[x], 0xFF000000u | v << 16 | v << 8 | v) << "depth " << c.depth << " x " << x;
    }
  }
}

// RGB samples 10,20,30 are stored blue first, so byte 0 is 30, and they read back as 0xFF0A141E.
TEST(PngLoader, ColourTypesBecomeBlueGreenRed) {
  PngSpec rgb;
  rgb.color = PNG_COLOR_TYPE_RGB;
  rgb.rows = {{10, 20, 30, 40, 50, 60}};
  auto image = DecodeBytes(MakePng(rgb));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->BitCount(), 24);
  EXPECT_EQ(image->Row(0)[0], 30);  // blue first
  EXPECT_EQ(ToArgb(*image).argb, (std::vector<uint32_t>{0xFF0A141E, 0xFF28323C}));

  PngSpec rgba;
  rgba.color = PNG_COLOR_TYPE_RGB_ALPHA;
  rgba.rows = {{10, 20, 30, 0, 40, 50, 60, 128}};
  image = DecodeBytes(MakePng(rgba));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->BitCount(), 32);
  // Alpha is kept beside unchanged colour: the first pixel, with alpha 0, still carries 0A141E.
  EXPECT_EQ(ToArgb(*image).argb, (std::vector<uint32_t>{0x000A141E, 0x8028323C}));

  PngSpec ga;
  ga.color = PNG_COLOR_TYPE_GRAY_ALPHA;
  ga.rows = {{100, 7, 200, 255}};
  image = DecodeBytes(MakePng(ga));
  ASSERT_NE(image, nullptr);
  // Gray 100 with alpha 7 becomes 0x07646464, with the gray copied into all three channels.
  EXPECT_EQ(ToArgb(*image).argb, (std::vector<uint32_t>{0x07646464, 0xFFC8C8C8}));

  PngSpec keyed;
  keyed.color = PNG_COLOR_TYPE_GRAY;
  // The pixel equal to the key (100) gets alpha 0 and 101 stays opaque, which forces a 32-bit
  // image.
  keyed.gray_key = 100;
  keyed.rows = {{100, 101}};
  image = DecodeBytes(MakePng(keyed));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->BitCount(), 32);
  EXPECT_EQ(ToArgb(*image).argb, (std::vector<uint32_t>{0x00646464, 0xFF656565}));
}

TEST(PngLoader, ErrorsAreReportedWithTheFileName) {
  // Install clears earlier captures and routes the loader's message boxes into CapturedMessages.
  CapturedMessages::Install();
  PngSpec s;
  s.color = PNG_COLOR_TYPE_RGB;
  s.width = 64;
  s.height = 64;
  s.rows.assign(64, std::vector<uint8_t>(192));
  // The products wrap mod 256, giving varied data, so the half-length cut below lands inside image
  // data.
  for (int y = 0; y < 64; ++y) for (int i = 0; i < 192; ++i) s.rows[y][i] = static_cast<uint8_t>(i * y);
  std::string png = MakePng(s);
  ASSERT_NE(DecodeBytes(png), nullptr);
  EXPECT_TRUE(CapturedMessages::Titles().empty());

  // A cut file is refused with an error box.
  EXPECT_EQ(DecodeBytes(png.substr(0, png.size() / 2)), nullptr);
  ASSERT_EQ(CapturedMessages::Titles().size(), 1u);
  EXPECT_EQ(CapturedMessages::Titles()[0], "libpng error");
  const std::string& text = CapturedMessages::Texts()[0];
  // The box text names the file being read, here the memory file.
  EXPECT_NE(text.find("\n\nCNxFile Object:\nMemoryFile"), std::string::npos) << text;

  // A damaged header chunk: its CRC no longer matches.
  std::string bad = png;
  // Byte 16 follows the 8-byte signature and IHDR's length and type, so it is the first byte of
  // the width and breaks IHDR's CRC.
  bad[16] ^= 1;
  EXPECT_EQ(DecodeBytes(bad), nullptr);
  EXPECT_EQ(CapturedMessages::Titles().size(), 2u);
  // Clears the capturing sink installed at the start of the test.
  SetImageMessageSink(nullptr);
}

// The file with one more chunk right after the header chunk.
std::string WithChunk(const std::string& png, const std::string& type, const std::string& data) {
  // Chunk layout: 4-byte big-endian data length, 4-byte type, data, then a CRC computed over type
  // and data only, which is why the first 4 bytes are skipped.
  std::string chunk;
  for (int i = 3; i >= 0; --i) chunk += static_cast<char>(data.size() >> (8 * i));
  chunk += type + data;
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(chunk.data() + 4), static_cast<uInt>(chunk.size() - 4));
  for (int i = 3; i >= 0; --i) chunk += static_cast<char>(crc >> (8 * i));
  // 8-byte signature plus IHDR's length, type, 13 data bytes and CRC gives 33. When WithChunk is
  // nested, the outer call's chunk therefore lands before the inner one.
  const size_t after_header = 8 + 4 + 4 + 13 + 4;
  return png.substr(0, after_header) + chunk + png.substr(after_header);
}

// The iCCP chunk of a small profile (header, an empty tag table and some
// bytes that do not compress, since libpng skips chunks of fewer than 92
// bytes) for the colour space given (four letters, "RGB " or "GRAY").
std::string ProfileChunk(const char* space) {
  // Bytes 128..131, the tag count, stay zero. Bytes from 132 on are scrambled so compression
  // cannot shrink the chunk below the size libpng skips.
  std::string profile(400, '\0');
  for (size_t i = 132; i < profile.size(); ++i) profile[i] = static_cast<char>((i * 2654435761u) >> 13);
  // Writes v big-endian at offset at, as ICC header fields are stored.
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) profile[at + i] = static_cast<char>(v >> (8 * (3 - i)));
  };
  // The header's first field is the profile's total length, here 400.
  put(0, static_cast<uint32_t>(profile.size()));
  std::memcpy(&profile[12], "mntr", 4);
  std::memcpy(&profile[16], space, 4);
  std::memcpy(&profile[20], "XYZ ", 4);
  std::memcpy(&profile[36], "acsp", 4);
  // Offset 68 is the ICC header's illuminant field, three s15.16 values.
  put(68, 0x0000F6D6);
  put(72, 0x00010000);
  put(76, 0x0000D32D);
  // compressBound gives the worst-case size. compress lowers size to the real length, which the
  // resize then keeps.
  uLongf size = compressBound(profile.size());
  std::string packed(size, '\0');
  compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(profile.data()),
           profile.size());
  packed.resize(size);
  // iCCP data is a profile name ("icc"), its terminating zero, a compression method byte of 0,
  // then the zlib stream.
  return std::string("icc\0\0", 5) + packed;
}

// Colour profiles are never applied, so libpng does not check them: files
// whose profiles libpng 1.6 would warn about ("iCCP: too many profiles", an
// RGB profile on a gray image) load as without them and raise no box.
TEST(PngLoader, ColourProfilesRaiseNoBoxes) {
  CapturedMessages::Install();
  PngSpec gray;
  gray.color = PNG_COLOR_TYPE_GRAY;
  gray.rows = {{0, 255}};
  PngSpec rgb;
  rgb.color = PNG_COLOR_TYPE_RGB;
  rgb.rows = {{1, 2, 3, 4, 5, 6}};
  struct Case {
    const char* label;
    std::string plain;
    std::string with_profile;
  } cases[] = {
      {"RGB profile on gray", MakePng(gray), WithChunk(MakePng(gray), "iCCP", ProfileChunk("RGB "))},
      {"gray profile on gray", MakePng(gray), WithChunk(MakePng(gray), "iCCP", ProfileChunk("GRAY"))},
      {"sRGB and a profile", MakePng(rgb),
       WithChunk(WithChunk(MakePng(rgb), "iCCP", ProfileChunk("RGB ")), "sRGB", std::string(1, '\0'))},
      {"two profiles", MakePng(rgb),
       WithChunk(WithChunk(MakePng(rgb), "iCCP", ProfileChunk("RGB ")), "iCCP", ProfileChunk("RGB "))},
      {"damaged profile", MakePng(rgb), WithChunk(MakePng(rgb), "iCCP", std::string("icc\0\0", 5) + std::string(120, 'x'))},
  };
  // Each case decodes the file without and with the extra chunks; the pixels must match and no box
  // may appear for either.
  for (const Case& c : cases) {
    auto plain = DecodeBytes(c.plain);
    auto image = DecodeBytes(c.with_profile);
    ASSERT_NE(plain, nullptr) << c.label;
    ASSERT_NE(image, nullptr) << c.label;
    EXPECT_EQ(ToArgb(*image).argb, ToArgb(*plain).argb) << c.label;
    // gtest evaluates the streamed message only on failure, so Texts()[0] is read only when a
    // message exists.
    EXPECT_TRUE(CapturedMessages::Texts().empty()) << c.label << ": " << CapturedMessages::Texts()[0];
    // Clears the captures so each case is judged on its own decodes.
    CapturedMessages::Install();
  }
  SetImageMessageSink(nullptr);
}

TEST(JpegLoader, ColourAndGray) {
  auto image = DecodeBytes(MakeJpeg(16, 8, 3, JCS_RGB));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->BitCount(), 24);
  // The JPEG loader gives a bottom-up image.
  EXPECT_FALSE(image->IsTopDown());
  Pixels p = ToArgb(*image);
  // Blue, green, red order: the left half reads as red, the right as blue.
  uint32_t left = p.At(2, 4), right = p.At(13, 4);
  EXPECT_GT((left >> 16) & 0xFF, 240u);
  EXPECT_LT(left & 0xFF, 16u);
  EXPECT_GT(right & 0xFF, 240u);
  EXPECT_LT((right >> 16) & 0xFF, 16u);

  image = DecodeBytes(MakeJpeg(16, 8, 1, JCS_GRAYSCALE));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->BitCount(), 8);
  EXPECT_EQ(image->ColorEntries(), 256u);
  const uint8_t* table = image->ColorTable();
  for (int i : {0, 1, 128, 255}) {
    // Entry i of the gray table has blue and red equal to i and a zero fourth byte.
    EXPECT_EQ(table[4 * i], i);
    EXPECT_EQ(table[4 * i + 2], i);
    EXPECT_EQ(table[4 * i + 3], 0);
  }
  EXPECT_NEAR(image->Row(4)[2], 40, 2);
  EXPECT_NEAR(image->Row(4)[13], 200, 2);
}

TEST(JpegLoader, CmykEmptyAndTruncated) {
  // A 4-component CMYK file gives no image, nor does a lone start-of-image marker.
  EXPECT_EQ(DecodeBytes(MakeJpeg(8, 8, 4, JCS_CMYK)), nullptr);
  EXPECT_EQ(DecodeBytes(std::string("\xFF\xD8", 2)), nullptr);
  // A file cut inside its scan still gives the whole picture, the missing
  // part filled in, every time the same.
  std::string whole = MakeJpeg(64, 64, 3, JCS_RGB);
  // FF DA starts the scan. The cut keeps all headers and half the coded data after it.
  size_t scan = whole.find("\xFF\xDA");
  ASSERT_NE(scan, std::string::npos);
  std::string cut = whole.substr(0, scan + (whole.size() - scan) / 2);
  auto first = DecodeBytes(cut);
  auto second = DecodeBytes(cut);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->Width(), 64);
  // Two decodes of the same cut file must give identical pixels, so the missing part is filled the
  // same way each time.
  EXPECT_EQ(ToArgb(*first).argb, ToArgb(*second).argb);
}

TEST(ImageLoader, RecognitionAndCachedLoader) {
  PngSpec s;
  s.palette = {{1, 2, 3}};
  s.rows = {{0, 0}};
  std::string png = MakePng(s);
  std::string jpeg = MakeJpeg(8, 8, 3, JCS_RGB);
  BmpSpec b;
  // The default BmpSpec is a 1 x 1, 24-bit image with no pixel bytes; the 4 zeros supply its one
  // row, padded to 4 bytes.
  std::string bmp = MakeBmp(b) + std::string(4, '\0');

  CNxImageLoader loader;
  const std::string* files[3] = {&jpeg, &png, &bmp};
  CNxDIBImageLoader* last = nullptr;
  for (int i = 0; i < 3; ++i) {
    marl::resource::CKvMemoryFile file;
    file.OpenMemory(files[i]->data(), files[i]->size());
    ASSERT_EQ(file.Seek(0, NXSEEK_SET), 0);
    // A new format replaces (and deletes) the cached loader, so each is
    // checked before the next file.
    last = loader.FindLoader(file);
    ASSERT_NE(last, nullptr) << i;
    EXPECT_EQ(file.Seek(0, NXSEEK_CUR), 0);  // the probe leaves the position
    // dynamic_cast checks the concrete loader type chosen for jpeg, png and bmp in turn.
    bool right_kind = i == 0   ? dynamic_cast<CNxJPEGImageLoader*>(last) != nullptr
                      : i == 1 ? dynamic_cast<CNxPNGImageLoader*>(last) != nullptr
                               : dynamic_cast<CNxBMPImageLoader*>(last) != nullptr;
    EXPECT_TRUE(right_kind) << i;
  }
  // The same format again is answered by the cached loader.
  marl::resource::CKvMemoryFile again;
  again.OpenMemory(bmp.data(), bmp.size());
  // A second BMP must get back the very same loader object as the last one.
  EXPECT_EQ(loader.FindLoader(again), last);
  marl::resource::CKvMemoryFile text;
  // An unknown signature is refused by both FindLoader and Decode.
  text.OpenMemory("GIF89a", 6);
  EXPECT_EQ(loader.FindLoader(text), nullptr);
  EXPECT_EQ(loader.Decode(text), nullptr);
  marl::resource::CKvMemoryFile closed;
  // A memory file that was never opened finds no loader.
  EXPECT_EQ(loader.FindLoader(closed), nullptr);
}

namespace {

// Builds a bitmap from a 40-byte header followed by an optional colour table. A negative height
// makes a top-down image. nullptr is returned when AllocateFromHeader refuses the header.
std::unique_ptr<CNxDIBImage> NewImage(int width, int height, int bits, const std::string& table = "") {
  std::string block(40, '\0');
  NxBitmapInfoHeader h{};
  h.size = 40;
  h.width = width;
  h.height = height;
  h.planes = 1;
  h.bitCount = static_cast<uint16_t>(bits);
  // Each table entry is 4 bytes; an empty table gives clrUsed 0.
  h.clrUsed = static_cast<uint32_t>(table.size() / 4);
  std::memcpy(block.data(), &h, 40);
  block += table;
  // AllocateFromHeader copies the table the header implies: 2^bits entries
  // when it names none.
  if (bits <= 8) block.resize(40 + 4 * CNxDIBImage::ColorEntriesFor(h), '\0');
  auto image = std::make_unique<CNxDIBImage>();
  if (!image->AllocateFromHeader(reinterpret_cast<NxBitmapInfoHeader*>(block.data()))) return nullptr;
  return image;
}

}  // namespace

TEST(DibImage, ConversionIntoEightBits) {
  struct Case {
    const char* label;
    int bits;
    std::vector<uint8_t> row;
    std::vector<uint8_t> expected;
  } cases[] = {
      {"1 bit", 1, {0xA0}, {1, 0, 1}},
      {"4 bits", 4, {0x9C, 0x30}, {9, 12, 3}},
      {"8 bits", 8, {200, 3, 77}, {200, 3, 77}},
      // The blue channel of the widened 5-5-5 colour.
      {"16 bits", 16, {0x1F, 0x00, 0x10, 0x7C, 0x01, 0x00}, {255, 132, 8}},
      // Gray by the weights: pure red 76, pure green 149, pure blue 29.
      {"24 bits", 24, {0, 0, 255, 0, 255, 0, 255, 0, 0}, {76, 149, 29}},
      {"32 bits", 32, {0, 0, 255, 9, 255, 255, 255, 0, 0, 0, 0, 255}, {76, 255, 0}},
  };
  for (const Case& c : cases) {
    auto source = NewImage(3, -1, c.bits);
    ASSERT_NE(source, nullptr) << c.label;
    std::memcpy(source->Row(0), c.row.data(), c.row.size());
    auto target = NewImage(3, 1, 8);
    // ConvertFrom writes at (x, y) in the target, optionally from a rect of the source, and
    // returns false for a conversion it does not support.
    ASSERT_TRUE(target->ConvertFrom(0, 0, *source, nullptr)) << c.label;
    EXPECT_EQ(std::vector<uint8_t>(target->Row(0), target->Row(0) + 3), c.expected) << c.label;
  }
}

TEST(DibImage, SixteenBitWidening) {
  // Each width's full channel gives 255; a mid value repeats its top bits.
  struct Case {
    uint32_t mask;
    uint32_t value;
    uint32_t expected;
  } cases[] = {
      {0x7C00, 0x7C00, 255}, {0x7C00, 0x4000, 0x84}, {0x07E0, 0x07E0, 255}, {0x07E0, 0x0400, 0x82},
      {0x0001, 0x0001, 255}, {0x0006, 0x0004, 0xAA}, {0x0000, 0xFFFF, 0},  {0xF000, 0x8000, 0x88},
  };
  for (const Case& c : cases) {
    std::string masks;
    Put32(masks, c.mask);
    Put32(masks, 0);
    Put32(masks, 0);
    // With bit fields, the three 4-byte masks must follow the 40-byte header directly.
    std::string block(40, '\0');
    NxBitmapInfoHeader h{};
    h.size = 40;
    h.width = 1;
    h.height = 1;
    h.planes = 1;
    h.bitCount = 16;
    h.compression = NXBI_BITFIELDS;
    std::memcpy(block.data(), &h, 40);
    block += masks;
    CNxDIBImage source;
    ASSERT_TRUE(source.AllocateFromHeader(reinterpret_cast<NxBitmapInfoHeader*>(block.data())));
    // The 16-bit pixel is stored little-endian.
    source.Row(0)[0] = static_cast<uint8_t>(c.value);
    source.Row(0)[1] = static_cast<uint8_t>(c.value >> 8);
    Pixels p = ToArgb(source);
    EXPECT_EQ((p.argb[0] >> 16) & 0xFF, c.expected) << std::hex << c.mask << " " << c.value;
    // No alpha mask is given, so every pixel comes out opaque.
    EXPECT_EQ(p.argb[0] >> 24, 255u);
  }
}

TEST(DibImage, ConvertClipsToBothImages) {
  auto source = NewImage(4, 4, 32);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      // Each source value encodes its row and column, so a destination word shows exactly which
      // source pixel reached it.
      uint32_t v = 0xFF000000u | static_cast<uint32_t>(y * 16 + x);
      std::memcpy(source->Row(y) + 4 * x, &v, 4);
    }
  }
  struct Case {
    const char* label;
    int x, y;
    bool use_rect;
    marl::image::NxRect rect;
    // Destination 3 x 3, zero before: the source value written at each
    // place, or -1 where nothing is written.
    std::vector<int> expected;
  } cases[] = {
      {"whole at origin", 0, 0, false, {}, {0x00, 0x01, 0x02, 0x10, 0x11, 0x12, 0x20, 0x21, 0x22}},
      {"negative position", -2, -1, false, {}, {0x12, 0x13, -1, 0x22, 0x23, -1, 0x32, 0x33, -1}},
      {"rect partly outside", 1, 1, true, {-1, 2, 2, 9}, {-1, -1, -1, -1, -1, 0x20, -1, -1, 0x30}},
      {"nothing left", 3, 0, false, {}, {-1, -1, -1, -1, -1, -1, -1, -1, -1}},
      {"empty rect", 0, 0, true, {2, 2, 2, 3}, {-1, -1, -1, -1, -1, -1, -1, -1, -1}},
  };
  for (const Case& c : cases) {
    auto target = NewImage(3, -3, 32);
    ASSERT_TRUE(target->ConvertFrom(c.x, c.y, *source, c.use_rect ? &c.rect : nullptr)) << c.label;
    for (int i = 0; i < 9; ++i) {
      uint32_t v;
      std::memcpy(&v, target->Row(i / 3) + 4 * (i % 3), 4);
      uint32_t want = c.expected[i] < 0 ? 0u : 0xFF000000u | static_cast<uint32_t>(c.expected[i]);
      EXPECT_EQ(v, want) << c.label << " at " << i;
    }
  }
  auto wrong = NewImage(2, 2, 24);
  // No conversion into a 24-bit target, so the call must fail.
  EXPECT_FALSE(wrong->ConvertFrom(0, 0, *source, nullptr));  // no conversion into 24 bits
}

TEST(DibImage, HeaderValidation) {
  NxBitmapInfoHeader h{};
  h.size = 40;
  h.width = 2;
  h.height = 2;
  h.planes = 1;
  h.bitCount = 24;
  CNxDIBImage image;
  EXPECT_TRUE(image.AllocateFromHeader(&h));
  // Three bytes per pixel gives 6-byte rows, padded to a stride of 8; two rows make a sizeImage of
  // 16.
  EXPECT_EQ(image.Header()->sizeImage, 16u);
  EXPECT_EQ(image.Stride(), 8u);
  struct Bad {
    const char* label;
    void (*change)(NxBitmapInfoHeader&);
  } bad[] = {
      {"size 39", [](NxBitmapInfoHeader& b) { b.size = 39; }},
      {"bits 2", [](NxBitmapInfoHeader& b) { b.bitCount = 2; }},
      {"compression 1", [](NxBitmapInfoHeader& b) { b.compression = 1; }},
      {"bit fields on 24 bits", [](NxBitmapInfoHeader& b) { b.compression = 3; }},
      {"bit fields in a 44-byte header", [](NxBitmapInfoHeader& b) { b.compression = 3; b.bitCount = 32; b.size = 44; }},
      {"width 0", [](NxBitmapInfoHeader& b) { b.width = 0; }},
      {"height 0", [](NxBitmapInfoHeader& b) { b.height = 0; }},
      {"height minimum", [](NxBitmapInfoHeader& b) { b.height = INT32_MIN; }},
      {"overflowing size", [](NxBitmapInfoHeader& b) { b.width = INT32_MAX; b.height = INT32_MAX; }},
  };
  for (const Bad& b : bad) {
    NxBitmapInfoHeader copy = h;
    b.change(copy);
    CNxDIBImage refused;
    EXPECT_FALSE(refused.AllocateFromHeader(&copy)) << b.label;
    // A refused header must leave no header behind.
    EXPECT_EQ(refused.Header(), nullptr) << b.label;
  }
}

// The vector rows give the reference loops' pixels, at every width and
// starting column (seeded, so a failure repeats).
TEST(DibImage, VectorRowsMatchReference) {
  uint32_t seed = 12345;
  // A linear congruential step, keeping bits 16..23 as the byte, so every run sees the same data.
  auto next = [&seed] { seed = seed * 1103515245u + 12345u; return static_cast<uint8_t>(seed >> 16); };
  for (int width = 1; width <= 41; ++width) {
    auto source = NewImage(width, 3, 24);
    for (int y = 0; y < 3; ++y) {
      // Padding bytes are filled too, so reading past a row's pixels would change the result.
      for (size_t b = 0; b < source->Stride(); ++b) source->Row(y)[b] = next();
    }
    std::vector<uint32_t> results[2];
    for (int vector = 0; vector < 2; ++vector) {
      // Run 0 uses the plain row loops and run 1 the vector rows; their outputs must match word
      // for word.
      SetImageSimdRows(vector == 1);
      auto target = NewImage(width + 2, 3, 32);
      // For widths over 3 the rect starts at source column 1, so rows begin at an odd pixel; a
      // fresh target is used in each run.
      marl::image::NxRect rect{width > 3 ? 1 : 0, 0, width, 3};
      ASSERT_TRUE(target->ConvertFrom(1, 0, *source, &rect));
      for (int y = 0; y < 3; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(target->Row(y));
        results[vector].insert(results[vector].end(), row, row + width + 2);
      }
    }
    EXPECT_EQ(results[0], results[1]) << "width " << width << " seed 12345";
  }
  // Leaves vector rows switched on for the tests that follow.
  SetImageSimdRows(true);
}
