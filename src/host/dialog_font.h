// The face the settings dialog draws its texts with: the CJK face that the
// font list resolves for "宋体" (SimSun), the face of the dialog's
// templates, and its glyphs for just the characters the dialog shows.
//
// FindDialogFont resolves the name through the font layer's family table and
// alias table, as the game's font list does. The glyphs are rendered with
// FreeType straight from the font file: the CJK collections are tens of
// megabytes, and only a few dozen of their glyphs are needed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace marl::host {

struct DialogFontFile {
  std::string path;
  int index = 0;  // face within a collection file
  std::string family;
};

// The regular face of the family "宋体" resolves to (the name itself, or
// the first installed family of its alias rule);
// nothing when no such face is installed.
std::optional<DialogFontFile> FindDialogFont();

// One rendered glyph: 8-bit coverage rows of `width` bytes.
struct DialogGlyph {
  uint32_t codepoint = 0;
  int width = 0, height = 0;
  int left = 0;  // from the pen position to the bitmap's left edge
  int top = 0;   // from the baseline up to the bitmap's top edge
  float advance = 0.0f;
  std::vector<uint8_t> coverage;
};

struct DialogGlyphs {
  int ascent = 0;   // pixels above the baseline
  int descent = 0;  // pixels below it
  std::vector<DialogGlyph> glyphs;  // one per character the face has
};

// Renders the characters of `texts` (UTF-8) at an em of `pixels`; nothing
// when the face cannot be opened.
std::optional<DialogGlyphs> RenderDialogGlyphs(const DialogFontFile& face, int pixels,
                                               const std::vector<std::string>& texts);

}  // namespace marl::host
