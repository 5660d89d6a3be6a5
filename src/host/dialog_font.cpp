// Finding the dialog's face with fontconfig, rendering its glyphs with
// FreeType.
#include "host/dialog_font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>

namespace marl::host {

namespace {

// The families that stand for "宋体", best first: the Song (serif) faces
// made for simplified Chinese, then the sans faces, then any CJK face, as
// the font list's alias table orders them.
constexpr const char* kSongFamilies[] = {
    "AR PL UMing CN",   "AR PL SungtiL GB",  "Noto Serif CJK SC", "Noto Serif SC",
    "Source Han Serif SC", "Source Han Serif CN", "WenQuanYi Zen Hei", "WenQuanYi Micro Hei",
    "Noto Sans CJK SC", "Noto Sans SC",      "Source Han Sans SC", "Source Han Sans CN",
    "Noto Sans CJK JP", "Noto Sans CJK KR",  "Noto Sans CJK TC",  "Droid Sans Fallback",
};

struct PatternDeleter {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct FontSetDeleter {
  void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};
struct ObjectSetDeleter {
  void operator()(FcObjectSet* s) const { FcObjectSetDestroy(s); }
};

// The regular upright face of a family, or nothing when it is not installed.
std::optional<DialogFontFile> RegularFace(FcConfig* config, const char* family) {
  std::unique_ptr<FcPattern, PatternDeleter> pattern(FcPatternCreate());
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  std::unique_ptr<FcObjectSet, ObjectSetDeleter> objects(
      FcObjectSetBuild(FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, nullptr));
  std::unique_ptr<FcFontSet, FontSetDeleter> set(FcFontList(config, pattern.get(), objects.get()));
  if (!set) return std::nullopt;
  std::optional<DialogFontFile> best;
  int best_distance = 0;
  for (int i = 0; i < set->nfont; ++i) {
    FcChar8* file = nullptr;
    int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
    FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
    FcPatternGetInteger(set->fonts[i], FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(set->fonts[i], FC_SLANT, 0, &slant);
    const int distance = std::abs(weight - FC_WEIGHT_REGULAR) + (slant != FC_SLANT_ROMAN ? 1000 : 0);
    if (!best || distance < best_distance) {
      best = DialogFontFile{reinterpret_cast<const char*>(file), index, family};
      best_distance = distance;
    }
  }
  return best;
}

}  // namespace

std::optional<DialogFontFile> FindDialogFont() {
  if (!FcInit()) return std::nullopt;
  FcConfig* config = FcConfigGetCurrent();
  for (const char* family : kSongFamilies) {
    if (auto face = RegularFace(config, family)) return face;
  }
  return std::nullopt;
}

namespace {

// The code points of UTF-8 texts; bad sequences are skipped.
std::set<uint32_t> CodePoints(const std::vector<std::string>& texts) {
  std::set<uint32_t> out;
  for (const std::string& t : texts) {
    for (size_t i = 0; i < t.size();) {
      const unsigned char c = static_cast<unsigned char>(t[i]);
      int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
      if (extra < 0 || i + static_cast<size_t>(extra) >= t.size()) {
        ++i;
        continue;
      }
      uint32_t cp = extra == 0 ? c : c & (0x3F >> extra);
      bool ok = true;
      for (int k = 1; k <= extra; ++k) {
        const unsigned char d = static_cast<unsigned char>(t[i + static_cast<size_t>(k)]);
        if ((d & 0xC0) != 0x80) ok = false;
        cp = (cp << 6) | (d & 0x3F);
      }
      i += static_cast<size_t>(extra) + 1;
      if (ok && cp >= 0x20) out.insert(cp);
    }
  }
  return out;
}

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
  out.ascent = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
  out.descent = static_cast<int>((-face->size->metrics.descender + 63) >> 6);
  for (uint32_t cp : CodePoints(texts)) {
    const FT_UInt index = FT_Get_Char_Index(face.get(), cp);
    if (index == 0) continue;
    if (FT_Load_Glyph(face.get(), index, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0) continue;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && bitmap.rows != 0) continue;
    DialogGlyph g;
    g.codepoint = cp;
    g.width = static_cast<int>(bitmap.width);
    g.height = static_cast<int>(bitmap.rows);
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.advance = static_cast<float>(slot->advance.x) / 64.0f;
    g.coverage.resize(static_cast<size_t>(g.width) * static_cast<size_t>(g.height));
    for (int y = 0; y < g.height; ++y) {
      const unsigned char* row = bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch;
      std::copy(row, row + g.width, g.coverage.begin() + static_cast<ptrdiff_t>(y) * g.width);
    }
    out.glyphs.push_back(std::move(g));
  }
  return out;
}

}  // namespace marl::host
