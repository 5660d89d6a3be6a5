// Finding the dialog's face as the font list does, rendering its glyphs with
// FreeType.
#include "host/dialog_font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>

#include "font/alias_table.h"
#include "font/family_table.h"

namespace marl::host {

std::optional<DialogFontFile> FindDialogFont() {
  // A failed fontconfig start is treated like a missing face.
  if (!FcInit()) return std::nullopt;
  // The same lookup the game's font list makes: the name itself when a face
  // is installed under it, else the alias table's first installed family.
  const font::FamilyTable table = font::FamilyTable::FromConfig(FcConfigGetCurrent());
  const std::string song = "宋体";
  std::string family = table.Contains(song) ? song : std::string();
  if (family.empty()) {
    const auto installed = [&table](const std::string& name) { return table.Contains(name); };
    // Each entry whose alias matches overwrites family, so the last matching entry wins when
    // several resolve.
    for (const font::ResolvedAlias& alias : font::ResolveAliases(installed)) {
      if (alias.alias == song) family = alias.family;
    }
  }
  if (family.empty()) return std::nullopt;
  // Only the regular face is asked for, as the dialog draws nothing bold or italic.
  const font::FaceChoice choice = table.Choose(family, /*bold=*/false, /*italic=*/false);
  if (choice.face == nullptr) return std::nullopt;
  return DialogFontFile{choice.face->path, static_cast<int>(choice.face->index), family};
}

namespace {

// The code points of UTF-8 texts; bad sequences are skipped.
std::set<uint32_t> CodePoints(const std::vector<std::string>& texts) {
  std::set<uint32_t> out;
  for (const std::string& t : texts) {
    for (size_t i = 0; i < t.size();) {
      const unsigned char c = static_cast<unsigned char>(t[i]);
      // The lead byte gives the count of continuation bytes: 0xxxxxxx none, 110xxxxx one, 1110xxxx
      // two, 11110xxx three; a stray continuation byte or 0xF8 and above gives -1.
      int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
      // Both a bad lead byte and a sequence cut off by the end of the text skip just one byte and
      // try again from the next.
      if (extra < 0 || i + static_cast<size_t>(extra) >= t.size()) {
        ++i;
        continue;
      }
      // The mask keeps the lead's payload bits; for example, C3 A9 gives 0x03, then (0x03 << 6) |
      // 0x29 = 0xE9.
      uint32_t cp = extra == 0 ? c : c & (0x3F >> extra);
      bool ok = true;
      for (int k = 1; k <= extra; ++k) {
        const unsigned char d = static_cast<unsigned char>(t[i + static_cast<size_t>(k)]);
        if ((d & 0xC0) != 0x80) ok = false;
        cp = (cp << 6) | (d & 0x3F);
      }
      // A sequence with a bad continuation byte is still consumed whole and then dropped.
      i += static_cast<size_t>(extra) + 1;
      // Characters below 0x20 are dropped; the set gives each code point once, in ascending order.
      if (ok && cp >= 0x20) out.insert(cp);
    }
  }
  return out;
}

// The deleters let every early return free what was opened; face is declared after library, so it
// is destroyed first.
struct LibraryDeleter {
  void operator()(FT_Library l) const { FT_Done_FreeType(l); }
};
struct FaceDeleter {
  void operator()(FT_Face f) const { FT_Done_Face(f); }
};

}  // namespace

std::optional<DialogGlyphs> RenderDialogGlyphs(const DialogFontFile& file, int pixels,
                                               const std::vector<std::string>& texts) {
  FT_Library raw_library = nullptr;
  if (FT_Init_FreeType(&raw_library) != 0) return std::nullopt;
  std::unique_ptr<FT_LibraryRec_, LibraryDeleter> library(raw_library);
  FT_Face raw_face = nullptr;
  if (FT_New_Face(library.get(), file.path.c_str(), file.index, &raw_face) != 0) return std::nullopt;
  std::unique_ptr<FT_FaceRec_, FaceDeleter> face(raw_face);
  if (FT_Set_Pixel_Sizes(face.get(), 0, static_cast<FT_UInt>(pixels)) != 0) return std::nullopt;

  DialogGlyphs out;
  // The metrics are 26.6 fixed point; adding 63 before the shift rounds up, so 1000 (15.625 px)
  // becomes 16.
  out.ascent = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
  out.descent = static_cast<int>((-face->size->metrics.descender + 63) >> 6);
  for (uint32_t cp : CodePoints(texts)) {
    const FT_UInt index = FT_Get_Char_Index(face.get(), cp);
    // Index 0 means the face lacks the character, so glyphs holds only characters the face has.
    if (index == 0) continue;
    if (FT_Load_Glyph(face.get(), index, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0) continue;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    // Gray bitmaps are kept, as are empty ones such as a space's, whatever their mode; other modes
    // are skipped.
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && bitmap.rows != 0) continue;
    DialogGlyph g;
    g.codepoint = cp;
    g.width = static_cast<int>(bitmap.width);
    g.height = static_cast<int>(bitmap.rows);
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    // A 26.6 advance of 640 gives 10.0 pixels.
    g.advance = static_cast<float>(slot->advance.x) / 64.0f;
    g.coverage.resize(static_cast<size_t>(g.width) * static_cast<size_t>(g.height));
    for (int y = 0; y < g.height; ++y) {
      // The pitch can exceed the width, so the rows are copied one by one, taking width bytes from
      // each.
      const unsigned char* row = bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch;
      std::copy(row, row + g.width, g.coverage.begin() + static_cast<ptrdiff_t>(y) * g.width);
    }
    out.glyphs.push_back(std::move(g));
  }
  return out;
}

}  // namespace marl::host
