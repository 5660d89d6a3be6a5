// Serialised form of Rect.
#include "types/rect.h"

#include <algorithm>
#include <cstring>

#include "types/byte_order.h"

namespace marl::types {

void WriteRect(const Rect& r, uint8_t* out) {
  WriteI32LE(out, r.x);
  WriteI32LE(out + 4, r.y);
  WriteI32LE(out + 8, r.width);
  WriteI32LE(out + 12, r.height);
}

Rect ReadRect(const uint8_t* data, size_t size) {
  // The zeroed buffer supplies 0 for every missing byte, so an 8-byte input yields its x and y
  // with width and height 0.
  uint8_t buf[kRectSerialSize] = {};
  // Null data leaves all four fields 0, whatever size says.
  if (data) std::memcpy(buf, data, std::min(size, kRectSerialSize));
  return {ReadI32LE(buf), ReadI32LE(buf + 4), ReadI32LE(buf + 8), ReadI32LE(buf + 12)};
}

}  // namespace marl::types
