// The glyph of one character as text layout sees it, and the style a face is
// opened in.
//
// Text is laid out the way Windows' glyph-outline service describes a glyph:
// a black box of coverage samples in 65 levels (0 = none, 64 = full), placed
// by its origin relative to the pen on the baseline, and a whole-pixel cell
// advance. FreeType's 256-level grey is scaled to those 65 levels.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace marl::font {

struct Glyph {
  // Whether the face yields this character: it maps it and its coverage
  // bitmap is not empty. The space counts as found although it has no ink.
  bool found = false;
  int32_t origin_x = 0;    // left edge of the black box, relative to the pen
  int32_t origin_y = 0;    // top edge of the black box, above the baseline
  int32_t box_width = 0;   // black box in pixels
  int32_t box_height = 0;
  int32_t advance = 0;     // horizontal cell advance in pixels
  // box_width × box_height samples of 0..64, rows top to bottom.
  std::vector<uint8_t> coverage;

  size_t MemoryBytes() const { return sizeof(Glyph) + coverage.capacity(); }
};

// Glyphs are shared: the cache, a face's recent glyphs and a laid-out text
// each hold them, so that dropping one from the cache never frees a glyph in
// use.
using GlyphRef = std::shared_ptr<const Glyph>;

// How a face is opened.
struct FaceStyle {
  // The cell height in pixels (the face's Windows ascent plus descent), as a
  // positive Windows font height selects it.
  int cell_height = 24;
  bool bold = false;
  bool italic = false;
  // The average character width to narrow (or widen) the face to, in pixels;
  // 0 keeps its natural width. This is Windows' font width.
  int width = 0;

  bool operator==(const FaceStyle&) const = default;
};

// FreeType's 256 grey levels to the 65 levels of the glyph service, rounded
// to the nearest level: 0 stays 0, 255 becomes 64.
inline uint8_t CoverageLevel(uint8_t grey) { return static_cast<uint8_t>((grey * 64u + 127u) / 255u); }

}  // namespace marl::font
