// The JPEG loader on libjpeg (interface 62, libjpeg-turbo). Colour files
// become 24-bit images, gray files 8-bit images with a 256-level gray table;
// other colour spaces (CMYK) are refused. Errors and warnings are silent: the error
// manager jumps back to ReadJpeg, whose frame holds no C++ object. A file that
// ends before the data does gets an end-of-image marker supplied, so a cut
// file shows what was decoded (libjpeg fills the rest).
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <jerror.h>

#include "image/image_loader.h"

namespace marl::image {

namespace {

constexpr size_t kChunk = 4096;

struct ErrorManager {
  jpeg_error_mgr base;
  jmp_buf jump;
};

[[noreturn]] void OnError(j_common_ptr cinfo) {
  auto* errors = reinterpret_cast<ErrorManager*>(cinfo->err);
  std::longjmp(errors->jump, 1);
}

// Messages (warnings included) are neither formatted nor shown.
void OnMessage(j_common_ptr, int) {}
void OnOutput(j_common_ptr) {}

struct SourceManager {
  jpeg_source_mgr base;
  CNxFile* file;
  bool started;
  JOCTET buffer[kChunk];
};

void InitSource(j_decompress_ptr cinfo) {
  reinterpret_cast<SourceManager*>(cinfo->src)->started = false;
}

boolean FillInputBuffer(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<SourceManager*>(cinfo->src);
  size_t got = src->file->Read(src->buffer, kChunk);
  if (got == 0) {
    if (!src->started) ERREXIT(cinfo, JERR_INPUT_EMPTY);
    WARNMS(cinfo, JWRN_JPEG_EOF);
    src->buffer[0] = 0xFF;
    src->buffer[1] = JPEG_EOI;
    got = 2;
  }
  src->base.next_input_byte = src->buffer;
  src->base.bytes_in_buffer = got;
  src->started = true;
  return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
  auto* src = reinterpret_cast<SourceManager*>(cinfo->src);
  if (count <= 0) return;
  while (count > static_cast<long>(src->base.bytes_in_buffer)) {
    count -= static_cast<long>(src->base.bytes_in_buffer);
    // Never suspends: at the end of the file this supplies an end marker.
    FillInputBuffer(cinfo);
  }
  src->base.next_input_byte += count;
  src->base.bytes_in_buffer -= static_cast<size_t>(count);
}

void TermSource(j_decompress_ptr) {}

// The image for the decoder's output; false when refused.
bool Allocate(CNxDIBImage& image, const jpeg_decompress_struct& cinfo, bool gray) {
  if (cinfo.output_width > INT32_MAX || cinfo.output_height > INT32_MAX) return false;
  std::vector<uint8_t> block(40 + (gray ? 1024 : 0));
  NxBitmapInfoHeader header{};
  header.size = 40;
  header.width = static_cast<int32_t>(cinfo.output_width);
  header.height = static_cast<int32_t>(cinfo.output_height);
  header.planes = 1;
  header.bitCount = gray ? 8 : 24;
  header.compression = NXBI_RGB;
  header.clrUsed = gray ? 256 : 0;
  std::memcpy(block.data(), &header, 40);
  for (int i = 0; gray && i < 256; ++i) {
    block[40 + 4 * i] = block[41 + 4 * i] = block[42 + 4 * i] = static_cast<uint8_t>(i);
  }
  return image.AllocateFromHeader(reinterpret_cast<NxBitmapInfoHeader*>(block.data()));
}

bool ReadJpeg(jpeg_decompress_struct& cinfo, ErrorManager& errors, CNxDIBImage& image) {
  if (setjmp(errors.jump)) return false;
  jpeg_read_header(&cinfo, TRUE);
  cinfo.dct_method = JDCT_FLOAT;
  bool gray;
  if (cinfo.out_color_space == JCS_RGB) {
    // libjpeg-turbo writes blue, green, red directly: the image's byte order.
    cinfo.out_color_space = JCS_EXT_BGR;
    gray = false;
  } else if (cinfo.out_color_space == JCS_GRAYSCALE) {
    gray = true;
  } else {
    return false;
  }
  jpeg_calc_output_dimensions(&cinfo);
  if (cinfo.output_components != (gray ? 1 : 3)) return false;
  if (!Allocate(image, cinfo, gray)) return false;
  jpeg_start_decompress(&cinfo);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = image.Row(static_cast<int>(cinfo.output_scanline));
    if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) return false;
  }
  jpeg_finish_decompress(&cinfo);
  return true;
}

}  // namespace

bool CNxJPEGImageLoader::Accepts(const uint8_t* bytes, size_t count) const {
  return count >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8;
}

std::unique_ptr<CNxDIBImage> CNxJPEGImageLoader::Decode(CNxFile& file) {
  auto cinfo = std::make_unique<jpeg_decompress_struct>();
  auto errors = std::make_unique<ErrorManager>();
  auto source = std::make_unique<SourceManager>();
  cinfo->err = jpeg_std_error(&errors->base);
  errors->base.error_exit = OnError;
  errors->base.emit_message = OnMessage;
  errors->base.output_message = OnOutput;
  if (setjmp(errors->jump)) {
    jpeg_destroy_decompress(cinfo.get());
    return nullptr;
  }
  jpeg_create_decompress(cinfo.get());
  source->base.init_source = InitSource;
  source->base.fill_input_buffer = FillInputBuffer;
  source->base.skip_input_data = SkipInputData;
  source->base.resync_to_restart = jpeg_resync_to_restart;
  source->base.term_source = TermSource;
  source->base.bytes_in_buffer = 0;
  source->base.next_input_byte = nullptr;
  source->file = &file;
  source->started = false;
  cinfo->src = &source->base;

  auto image = std::make_unique<CNxDIBImage>();
  bool ok = ReadJpeg(*cinfo, *errors, *image);
  jpeg_destroy_decompress(cinfo.get());
  return ok ? std::move(image) : nullptr;
}

}  // namespace marl::image
