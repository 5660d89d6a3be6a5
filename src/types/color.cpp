// Engine-side helpers of Color and Tone: truncation, packing and the
// 32-byte serialised form.
#include "types/color.h"

#include <cmath>

#include "types/byte_order.h"

namespace marl::types {

int32_t TruncateComponent(double v) {
  // NaN fails every comparison below, so it is caught first; returning 0 keeps the conversion
  // defined.
  if (std::isnan(v)) return 0;
  // Anything at or past the 32-bit range, infinity included, saturates here instead of making the
  // cast undefined.
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);  // truncates toward zero
}

uint32_t Color::Packed() const {
  // Truncation comes before the mask: -1.5 gives -1, then 0xFF; 256.9 gives 256, then 0.
  auto low8 = [](double v) { return static_cast<uint32_t>(TruncateComponent(v)) & 0xFFu; };
  return low8(alpha) << 24 | low8(red) << 16 | low8(green) << 8 | low8(blue);
}

void WriteFourDoubles(const double (&v)[4], uint8_t* out) {
  for (int i = 0; i < 4; ++i) WriteF64LE(out + 8 * i, v[i]);
}

void ReadFourDoubles(const uint8_t* data, size_t size, double (&v)[4]) {
  for (int i = 0; i < 4; ++i) {
    if (size == kFourDoublesSize) {
      v[i] = ReadF64LE(data + 8 * i);
    } else if (size == 16) {
      v[i] = static_cast<double>(ReadI32LE(data + 4 * i));
    } else {
      v[i] = 0.0;
    }
  }
}

}  // namespace marl::types
