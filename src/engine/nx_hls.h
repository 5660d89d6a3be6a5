// Integer conversions between RGB and hue, lightness and saturation, as the
// hue filter uses them: hue 0..359, lightness and saturation 0..255.
#pragma once

#include <cstdint>

namespace marl::engine {

struct NxHls {
  int h, l, s;
};

NxHls NxRgbToHls(int r, int g, int b);
// Writes the channels; each is in 0..255 for hue 0..359 and l, s in 0..255.
void NxHlsToRgb(const NxHls& hls, int& r, int& g, int& b);

}  // namespace marl::engine
