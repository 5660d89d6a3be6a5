// The PNG loader on libpng 1.6. Palette and gray images without transparency
// keep their indices (1, 4 or 8 bits, 2-bit data unpacked to 8) with the
// palette or a gray ramp as colour table; everything else becomes 24-bit
// (colour) or 32-bit (with alpha or transparency) in blue, green, red order.
//
// libpng reports errors by calling back and never returning: the callback
// shows the message and jumps back to ReadPng, whose frame holds no C++
// object, so no destructor is skipped. Everything that owns memory lives in
// the caller.
#include <csetjmp>
#include <cstring>
#include <vector>

#include <png.h>

#include "image/image_loader.h"

namespace marl::image {

namespace {

constexpr size_t kMaxMessage = 1023;

struct PngSource {
  CNxFile* file;
};

void Report(png_structp png, const char* message, const char* title, unsigned type) {
  auto* source = static_cast<PngSource*>(png_get_error_ptr(png));
  std::string text = message ? message : "";
  text += "\n\nCNxFile Object:\n";
  text += source ? source->file->Name() : std::string();
  if (text.size() > kMaxMessage) text.resize(kMaxMessage);
  GetImageMessageSink()(title, text, type);
}

[[noreturn]] void OnError(png_structp png, png_const_charp message) {
  // The text is built and released inside Report, before the jump.
  Report(png, message, "libpng error", kImageErrorBox);
  png_longjmp(png, 1);
}

void OnWarning(png_structp png, png_const_charp message) {
  Report(png, message, "libpng warning", kImageWarningBox);
}

void OnRead(png_structp png, png_bytep data, size_t length) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  // A file that ends early is an error like any other damage, so that a cut
  // file is refused instead of decoded from stale buffer bytes.
  if (source->file->Read(data, length) != length) png_error(png, "unexpected end of file");
}

// What the file becomes: bits per pixel and colour table of the image.
struct Layout {
  int bits = 0;
  std::vector<uint8_t> table;  // 4 bytes per entry
};

// The image for the layout; false when the size is refused.
bool Allocate(CNxDIBImage& image, png_uint_32 width, png_uint_32 height, const Layout& layout) {
  if (width > INT32_MAX || height > INT32_MAX) return false;
  std::vector<uint8_t> block(40 + layout.table.size());
  NxBitmapInfoHeader header{};
  header.size = 40;
  header.width = static_cast<int32_t>(width);
  header.height = static_cast<int32_t>(height);
  header.planes = 1;
  header.bitCount = static_cast<uint16_t>(layout.bits);
  header.compression = NXBI_RGB;
  header.clrUsed = static_cast<uint32_t>(layout.table.size() / 4);
  std::memcpy(block.data(), &header, 40);
  if (!layout.table.empty()) std::memcpy(block.data() + 40, layout.table.data(), layout.table.size());
  return image.AllocateFromHeader(reinterpret_cast<NxBitmapInfoHeader*>(block.data()));
}

// Runs libpng from the header to the end chunk. Returns false after an error
// (already reported); image and rows belong to the caller.
bool ReadPng(png_structp png, png_infop info, CNxDIBImage& image, std::vector<png_bytep>& rows,
             Layout& layout) {
  if (setjmp(png_jmpbuf(png))) return false;

  png_read_info(png, info);
  png_uint_32 width = 0, height = 0;
  int depth = 0, color = 0, interlace = 0, compression = 0, filter = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &color, &interlace, &compression, &filter);

  if (depth == 16) png_set_strip_16(png);
  if (depth == 2) png_set_packing(png);
  const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  const int index_bits = depth == 2 || depth == 16 ? 8 : depth;
  switch (color) {
    case PNG_COLOR_TYPE_PALETTE:
      if (transparency) {
        png_set_expand(png);
        layout.bits = 32;
      } else {
        layout.bits = index_bits;
        png_colorp palette = nullptr;
        int count = 0;
        if (png_get_PLTE(png, info, &palette, &count) && palette != nullptr) {
          layout.table.resize(4 * size_t(count));
          for (int i = 0; i < count; ++i) {
            layout.table[4 * i] = palette[i].blue;
            layout.table[4 * i + 1] = palette[i].green;
            layout.table[4 * i + 2] = palette[i].red;
          }
        }
      }
      break;
    case PNG_COLOR_TYPE_GRAY:
      if (transparency) {
        png_set_expand(png);
        png_set_gray_to_rgb(png);
        layout.bits = 32;
      } else {
        // A ramp over the file's value range: 2^d levels for depth d.
        int levels = 1 << (depth == 16 ? 8 : depth);
        layout.bits = index_bits;
        layout.table.resize(4 * size_t(levels));
        for (int j = 0; j < levels; ++j) {
          uint8_t v = static_cast<uint8_t>(j * 255 / (levels - 1));
          layout.table[4 * j] = layout.table[4 * j + 1] = layout.table[4 * j + 2] = v;
        }
      }
      break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      png_set_gray_to_rgb(png);
      layout.bits = 32;
      break;
    case PNG_COLOR_TYPE_RGB:
      if (transparency) {
        png_set_expand(png);
        layout.bits = 32;
      } else {
        layout.bits = 24;
      }
      break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      layout.bits = 32;
      break;
    default:
      png_error(png, "unsupported colour type");
  }
  if (layout.bits >= 24) png_set_bgr(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);

  if (!Allocate(image, width, height, layout)) png_error(png, "image too large");
  // libpng must write no more per row than the image holds.
  if (png_get_rowbytes(png, info) > image.Stride()) png_error(png, "unexpected row size");

  rows.resize(height);
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = image.Row(static_cast<int>(y));
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  return true;
}

}  // namespace

bool CNxPNGImageLoader::Accepts(const uint8_t* bytes, size_t count) const {
  return count >= 8 && png_sig_cmp(bytes, 0, 8) == 0;
}

std::unique_ptr<CNxDIBImage> CNxPNGImageLoader::Decode(CNxFile& file) {
  PngSource source{&file};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, OnError, OnWarning);
  if (png == nullptr) return nullptr;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return nullptr;
  }
  png_set_read_fn(png, &source, OnRead);
  // Colour profiles are never applied to the pixels, so their chunk is
  // skipped unread and libpng does not check profiles: the checks of libpng
  // 1.6 ("iCCP: too many profiles", "RGB color space not permitted on
  // grayscale PNG", ...) would show warning boxes for files that loaded
  // without any when games were made.
  png_set_option(png, PNG_SKIP_sRGB_CHECK_PROFILE, PNG_OPTION_ON);
  static const png_byte kIccp[] = {'i', 'C', 'C', 'P', '\0'};
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kIccp, 1);
  auto image = std::make_unique<CNxDIBImage>();
  std::vector<png_bytep> rows;
  Layout layout;
  bool ok = ReadPng(png, info, *image, rows, layout);
  png_destroy_read_struct(&png, &info, nullptr);
  return ok ? std::move(image) : nullptr;
}

}  // namespace marl::image
