// Color and Tone as the engine sees them: four doubles each, the clamping
// their setters apply, the packed and integer forms handed to the drawing
// engine, and the 32-byte serialised form both share. Nothing here knows
// Ruby; bind_color.cpp and bind_tone.cpp wrap these records for scripts.
#pragma once

#include <cstddef>
#include <cstdint>

namespace marl::types {

// Component bounds: red, green and blue of both classes run from -255 to
// 255, alpha and gray from 0 to 255.
inline constexpr double kComponentHigh = 255.0;
inline constexpr double kShiftLow = -255.0;
inline constexpr double kAmountLow = 0.0;

// Above upper gives upper, below lower gives lower; NaN passes through,
// since neither comparison holds for it.
inline double ClampComponent(double v, double lower, double upper) {
  if (v > upper) return upper;
  if (v < lower) return lower;
  return v;
}

// A double truncated toward zero to an integer. Values that _load can
// bring in unclamped (huge, infinite, NaN) must not make the conversion
// undefined: NaN gives 0 and the rest saturates at the 32-bit bounds.
int32_t TruncateComponent(double v);

struct Color {
  double red = 0.0;
  double green = 0.0;
  double blue = 0.0;
  double alpha = 0.0;

  // The engine form alpha << 24 | red << 16 | green << 8 | blue, each
  // component truncated toward zero and reduced to its low eight bits.
  uint32_t Packed() const;

  bool operator==(const Color&) const = default;
};

// The serialised form shared by Color and Tone: four little-endian IEEE-754
// doubles in field order.
inline constexpr size_t kFourDoublesSize = 32;
void WriteFourDoubles(const double (&v)[4], uint8_t* out);
// Reads by length: 32 bytes are four doubles, 16 bytes four signed 32-bit
// integers, anything else four zeros. Never reads past size bytes.
void ReadFourDoubles(const uint8_t* data, size_t size, double (&v)[4]);

}  // namespace marl::types
