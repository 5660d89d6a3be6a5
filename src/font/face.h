// FreeType faces opened the way Windows opens a font by height.
//
// A FaceFile is one face of a font file, opened once and shared by all sizes
// of it. A SizedFace is that face at a cell height, weight, slant and width:
// the size is chosen so that the face's Windows ascent plus descent (OS/2
// usWinAscent + usWinDescent, or hhea's ascender − descender when there is no
// OS/2 table) fills the cell, so a line of text has the height and width that
// games were laid out for. Bold and italic that the family has no face for
// are made from the regular face (emboldened outlines, sheared outlines).
// Glyphs are hinted lightly (vertical only, keeping their shapes) and
// rendered in grey, whose levels become the 65 coverage levels of glyph.h.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "font/glyph.h"

namespace marl::font {

class GlyphCache;

// The FreeType library instance shared by the faces of one font library.
class FtLibrary {
 public:
  // Null when FreeType cannot start.
  static std::shared_ptr<FtLibrary> Create();
  ~FtLibrary();
  FtLibrary(const FtLibrary&) = delete;
  FtLibrary& operator=(const FtLibrary&) = delete;
  FT_Library get() const { return library_; }

 private:
  FtLibrary() = default;
  FT_Library library_ = nullptr;
};

// Font-unit metrics of a face that select and narrow its sizes.
struct DesignMetrics {
  int32_t units_per_em = 0;
  int32_t win_ascent = 0;       // OS/2 usWinAscent (or the fallbacks)
  int32_t win_descent = 0;      // OS/2 usWinDescent, positive below the baseline
  int32_t avg_char_width = 0;   // OS/2 xAvgCharWidth; 0 when unknown
};

class FaceFile {
 public:
  // Opens face `index` of the file (a collection holds several). Null when
  // FreeType refuses it; *error then names the reason. `id` tells this face
  // apart in the glyph cache.
  static std::shared_ptr<FaceFile> Open(std::shared_ptr<FtLibrary> library, const std::string& path, long index,
                                        uint32_t id, std::string* error);
  ~FaceFile();
  FaceFile(const FaceFile&) = delete;
  FaceFile& operator=(const FaceFile&) = delete;

  FT_Face face() const { return face_; }
  uint32_t id() const { return id_; }
  const std::string& path() const { return path_; }
  const DesignMetrics& metrics() const { return metrics_; }
  bool scalable() const { return FT_IS_SCALABLE(face_); }
  // The glyph index of a character; 0 when the face does not map it.
  FT_UInt CharIndex(char32_t c) const;

 private:
  FaceFile() = default;

  std::shared_ptr<FtLibrary> library_;
  FT_Face face_ = nullptr;
  uint32_t id_ = 0;
  std::string path_;
  DesignMetrics metrics_;
  // The face has only a Windows symbol character map, which places its
  // characters at U+F000 + code as Windows looks them up.
  bool symbol_ = false;
};

class SizedFace {
 public:
  // The face at the style's size. synthetic_bold and synthetic_italic make
  // bold and italic from this face's outlines (the family has no face for
  // them). Null when FreeType cannot size the face.
  static std::unique_ptr<SizedFace> Open(std::shared_ptr<FaceFile> file, const FaceStyle& style, bool synthetic_bold,
                                         bool synthetic_italic, std::shared_ptr<GlyphCache> cache);
  ~SizedFace();
  SizedFace(const SizedFace&) = delete;
  SizedFace& operator=(const SizedFace&) = delete;

  // Text metrics in pixels: the ascent (baseline below the top of the
  // cell), the character height, and the average character width.
  int ascent() const { return ascent_; }
  int height() const { return height_; }
  int average_width() const { return average_width_; }
  const FaceStyle& style() const { return style_; }
  const FaceFile& file() const { return *file_; }
  bool synthetic_bold() const { return synthetic_bold_; }
  bool synthetic_italic() const { return synthetic_italic_; }

  // The glyph of a character: from the face's recent glyphs, else the glyph
  // cache, else rasterised now (and cached). Never null.
  GlyphRef GetGlyph(char32_t c);
  // Rasterises without the cache.
  Glyph Rasterize(char32_t c);

 private:
  SizedFace() = default;

  std::shared_ptr<FaceFile> file_;
  std::shared_ptr<GlyphCache> cache_;
  FT_Size size_ = nullptr;
  FaceStyle style_;
  bool synthetic_bold_ = false;
  bool synthetic_italic_ = false;
  FT_Pos embolden_ = 0;     // 26.6 pixels added to bold outlines and advances
  FT_Pos glyph_limit_ = 0;  // 26.6 pixels: larger outlines are refused
  int ascent_ = 0;
  int height_ = 0;
  int average_width_ = 0;
  // The glyphs this face looked up last, one per slot of c mod 128: text
  // reuses few characters, and a hit here costs no hashing.
  struct RecentGlyph {
    char32_t c = 0;
    GlyphRef glyph;
  };
  std::array<RecentGlyph, 128> recent_;
};

}  // namespace marl::font
