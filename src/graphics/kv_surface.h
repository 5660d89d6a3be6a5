// CKvSurface: the 32-bit surface of every Bitmap, with text.
//
// It measures and draws UTF-16 text in the font record its bitmap points it
// at. Characters are taken one at a time from the record's faces, the first
// face that yields a glyph winning; the ideographic space U+3000 is looked up
// as U+300C so that it advances by a full-width cell, and draws nothing.
// Glyph coverage (65 levels) is written into the drawing context's shared
// 8-bit scratch surface, which is then drawn onto this surface in the text
// colour, the coverage acting as source alpha: the engine's draw with flags
// 0x8E0 (solid colour, source alpha, destination alpha). That draw is done
// here by a loop specialised for text, which gives the engine's pixels
// exactly (the tests compare the two) and skips the work the engine's
// general loop does for pixels the text leaves bare.
//
// Surrogate pairs are read as one character, so faces with characters
// beyond the Basic Multilingual Plane draw them; a lone surrogate has no
// glyph. Text ends at its first U+0000.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/nx_surface.h"
#include "font/glyph.h"

namespace marl::graphics {

class CKvFont;

// A text resolved into glyphs: each character a face of the font yields, in
// order, with that face's ascent and height. It stays valid when the font
// changes afterwards (it holds its glyphs).
struct TextLayout {
  struct Item {
    char32_t c = 0;
    font::GlyphRef glyph;
    int ascent = 0;
    int height = 0;
  };
  std::vector<Item> items;
  // Whether the text's last character is the last item (it was found).
  bool last_found = false;
};

class CKvSurface : public engine::CNxSurface {
 public:
  // Bitmaps are limited to 2^28 pixels (1 GiB of pixel memory): a larger
  // Create fails as the allocation would on the original 32-bit system, and
  // the bitmap falls back to 32 × 32.
  static constexpr int64_t kMaxPixels = int64_t{1} << 28;

  CKvSurface();
  ~CKvSurface() override;

  bool Create(int width, int height) override;

  // Points text at a font record (not owned); returns the previous one.
  CKvFont* SetFont(CKvFont* font);
  CKvFont* font() const { return font_; }

  // The width and height of the text in the font at its current horizontal
  // scale: the advances of the characters found (a glyph reaching left of
  // the start pushes the text right), and the tallest face used. With
  // last_glyph the last character counts its ink when that reaches past its
  // advance. False without a font record.
  bool Measure(std::u16string_view text, int* width, int* height, bool last_glyph) const;

  // Draws the text with its top-left at (x, y), cut to width × height, in
  // the packed colour 0xAARRGGBB (alpha is the text's opacity). False
  // without a font record or scratch surface; true (drawing nothing) for
  // text that measures 0.
  bool DrawText(int x, int y, int width, int height, std::u16string_view text, uint32_t color);

  // The same in two steps, so that a caller that measured can draw what it
  // measured: the text resolved in the font as it is now (false without a
  // font record), its measure, and the drawing of a resolved text.
  bool Layout(std::u16string_view text, TextLayout* layout) const;
  static void MeasureLayout(const TextLayout& layout, bool last_glyph, int* width, int* height);
  bool DrawLayout(int x, int y, int width, int height, const TextLayout& layout, uint32_t color);

 private:
  CKvFont* font_ = nullptr;
};

}  // namespace marl::graphics
