// Fuzz target: the PNG loader (libpng errors go to a silent sink) on arbitrary bytes, then the image
// conversions on whatever it decodes.
#include "image_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  marl::image::CNxPNGImageLoader loader;
  marl::image::fuzz::DecodeAndConvert(loader, data, size);
  return 0;
}
