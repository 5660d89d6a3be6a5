// Rect as the engine sees it: four signed 32-bit fields, never clamped,
// its edge form for the drawing engine and its 16-byte serialised form.
#pragma once

#include <cstddef>
#include <cstdint>

namespace marl::types {

struct Rect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;

  bool operator==(const Rect&) const = default;
};

// Left, top inclusive; right, bottom exclusive. Computed in 64 bits, since
// a script may store any 32-bit value in each field.
struct RectEdges {
  int64_t left;
  int64_t top;
  int64_t right;
  int64_t bottom;
};

inline RectEdges EdgesOf(const Rect& r) {
  return {r.x, r.y, static_cast<int64_t>(r.x) + r.width, static_cast<int64_t>(r.y) + r.height};
}

inline constexpr size_t kRectSerialSize = 16;
void WriteRect(const Rect& r, uint8_t* out);
// Reads the four fields from the start of the data. A shorter input gives
// zero for the bytes that are missing; bytes past the sixteenth are ignored.
Rect ReadRect(const uint8_t* data, size_t size);

}  // namespace marl::types
