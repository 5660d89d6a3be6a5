// Fuzz target: the JPEG loader on arbitrary bytes, then the image
// conversions on whatever it decodes.
#include "script_image_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  marl::script::CNxJPEGImageLoader loader;
  marl::script::fuzz::DecodeAndConvert(loader, data, size);
  return 0;
}
