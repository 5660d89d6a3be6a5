// The autotile layouts: how each of the 48 patterns of an autotile is put
// together from 16 × 16 pieces of an autotile frame.
//
// A frame is 96 pixels wide (6 columns of 16) and 128 high (8 rows of 16);
// a bitmap holds one or more frames side by side. A pattern is drawn as four
// quarters of its 32 × 32 cell: top-left, top-right, bottom-left,
// bottom-right; for each the table gives the piece's column and row within
// the frame.
#pragma once

#include <cstdint>

namespace marl::graphics {

struct AutotilePiece {
  uint8_t column;
  uint8_t row;
};

inline constexpr int kAutotilePatterns = 48;

// kAutotileLayout[pattern][quarter].
extern const AutotilePiece kAutotileLayout[kAutotilePatterns][4];

}  // namespace marl::graphics
