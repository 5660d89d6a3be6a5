// Fuzz target: the BMP loader on arbitrary bytes, then the image
// conversions on whatever it decodes.
#include "script_image_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  marl::script::CNxBMPImageLoader loader;
  marl::script::fuzz::DecodeAndConvert(loader, data, size);
  return 0;
}
