// Fuzz target: the JPEG loader on arbitrary bytes, then the image
// conversions on whatever it decodes.
#include "image_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  marl::image::CNxJPEGImageLoader loader;
  marl::image::fuzz::DecodeAndConvert(loader, data, size);
  return 0;
}
