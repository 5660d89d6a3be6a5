// Opening, sizing and rasterising FreeType faces.
#include "font/face.h"

#include FT_BITMAP_H
#include FT_OUTLINE_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>

#include "font/glyph_cache.h"

namespace marl::font {

namespace {

// Cell heights beyond this are taken as this; text sizes are far below.
constexpr int kMaxCellHeight = 4096;

// Glyphs reaching further from the pen than this many cells (or ems) are
// refused: the widest real glyphs (long ligatures, swashes) span a few ems.
constexpr int kGlyphLimitInCells = 8;

// The shear of synthetic italic: about 12 degrees, as FreeType's own oblique.
constexpr FT_Matrix kOblique = {0x10000, 0x0366A, 0, 0x10000};

const char* ErrorText(FT_Error error) {
  const char* text = FT_Error_String(error);
  return text != nullptr ? text : "FreeType error";
}

// Fills the metrics that select sizes: OS/2's Windows ascent and descent,
// else hhea's ascender and descender, else the face's own (from the font's
// bounding box for formats without those tables). A line height below half
// an em is no real face's: such metrics are damaged (they would make the em,
// and every glyph, many times the cell) and the next source is used.
DesignMetrics ReadDesignMetrics(FT_Face face) {
  DesignMetrics m;
  m.units_per_em = face->units_per_EM;
  const int64_t least = m.units_per_em / 2 > 0 ? m.units_per_em / 2 : 1;
  auto plausible = [least](int64_t ascent, int64_t descent) { return ascent + descent >= least; };
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
  if (os2 != nullptr && os2->version != 0xFFFF && plausible(os2->usWinAscent, os2->usWinDescent)) {
    m.win_ascent = os2->usWinAscent;
    m.win_descent = os2->usWinDescent;
  } else if (hhea != nullptr && plausible(hhea->Ascender, -int64_t{hhea->Descender})) {
    m.win_ascent = hhea->Ascender;
    m.win_descent = -hhea->Descender;
  } else if (plausible(face->ascender, -int64_t{face->descender})) {
    m.win_ascent = face->ascender;
    m.win_descent = -face->descender;
  } else if (plausible(face->bbox.yMax, -face->bbox.yMin)) {
    m.win_ascent = static_cast<int32_t>(face->bbox.yMax);
    m.win_descent = static_cast<int32_t>(-face->bbox.yMin);
  } else {
    m.win_ascent = m.units_per_em;
    m.win_descent = 0;
  }
  // The same for the average width, which narrowed faces are scaled by: a
  // sixteenth of an em or less is damaged, and counted as unknown.
  if (os2 != nullptr && os2->version != 0xFFFF && os2->xAvgCharWidth > m.units_per_em / 16) {
    m.avg_char_width = os2->xAvgCharWidth;
  }
  return m;
}

int RoundToInt(double v) { return static_cast<int>(std::lround(v)); }

// Whole pixels of a 26.6 value, rounded half up.
int32_t Pixels(FT_Pos v) { return static_cast<int32_t>((v + 32) >> 6); }

}  // namespace

std::shared_ptr<FtLibrary> FtLibrary::Create() {
  std::shared_ptr<FtLibrary> lib(new FtLibrary);
  if (FT_Init_FreeType(&lib->library_) != 0) return nullptr;
  return lib;
}

FtLibrary::~FtLibrary() {
  if (library_ != nullptr) FT_Done_FreeType(library_);
}

std::shared_ptr<FaceFile> FaceFile::Open(std::shared_ptr<FtLibrary> library, const std::string& path, long index,
                                         uint32_t id, std::string* error) {
  std::shared_ptr<FaceFile> file(new FaceFile);
  file->library_ = std::move(library);
  file->id_ = id;
  file->path_ = path;
  const FT_Error e = FT_New_Face(file->library_->get(), path.c_str(), index, &file->face_);
  if (e != 0) {
    file->face_ = nullptr;
    if (error != nullptr) *error = ErrorText(e);
    return nullptr;
  }
  FT_Face face = file->face_;
  if (face->num_glyphs <= 0) {
    if (error != nullptr) *error = "no glyphs";
    return nullptr;
  }
  if (FT_IS_SCALABLE(face) && face->units_per_EM == 0) {
    if (error != nullptr) *error = "no units per em";
    return nullptr;
  }
  if (!FT_IS_SCALABLE(face) && face->num_fixed_sizes <= 0) {
    if (error != nullptr) *error = "no sizes";
    return nullptr;
  }
  // Unicode where the face has it; otherwise a Windows symbol map.
  if (face->charmap == nullptr || face->charmap->encoding != FT_ENCODING_UNICODE) {
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0 && FT_Select_Charmap(face, FT_ENCODING_MS_SYMBOL) == 0) {
      file->symbol_ = true;
    }
  }
  file->metrics_ = ReadDesignMetrics(face);
  return file;
}

FaceFile::~FaceFile() {
  if (face_ != nullptr) FT_Done_Face(face_);
}

FT_UInt FaceFile::CharIndex(char32_t c) const {
  FT_UInt index = FT_Get_Char_Index(face_, c);
  if (index == 0 && symbol_ && c < 0x100) index = FT_Get_Char_Index(face_, 0xF000 + c);
  return index;
}

std::unique_ptr<SizedFace> SizedFace::Open(std::shared_ptr<FaceFile> file, const FaceStyle& style,
                                           bool synthetic_bold, bool synthetic_italic,
                                           std::shared_ptr<GlyphCache> cache) {
  std::unique_ptr<SizedFace> sized(new SizedFace);
  sized->file_ = std::move(file);
  sized->cache_ = std::move(cache);
  sized->style_ = style;
  sized->style_.cell_height = std::clamp(style.cell_height, 1, kMaxCellHeight);
  sized->style_.width = std::clamp(style.width, 0, kMaxCellHeight);
  const FaceStyle& s = sized->style_;
  FT_Face face = sized->file_->face();
  if (FT_New_Size(face, &sized->size_) != 0) {
    sized->size_ = nullptr;
    return nullptr;
  }
  if (FT_Activate_Size(sized->size_) != 0) return nullptr;

  if (!FT_IS_SCALABLE(face)) {
    // A bitmap face: the strike whose height is nearest the cell.
    int best = 0;
    for (int i = 1; i < face->num_fixed_sizes; ++i) {
      if (std::abs(face->available_sizes[i].height - s.cell_height) <
          std::abs(face->available_sizes[best].height - s.cell_height)) {
        best = i;
      }
    }
    if (FT_Select_Size(face, best) != 0) return nullptr;
    const FT_Size_Metrics& m = face->size->metrics;
    sized->ascent_ = Pixels(m.ascender);
    sized->height_ = std::max(1, Pixels(m.ascender - m.descender));
    sized->average_width_ = std::max(1, Pixels(m.max_advance) / 2);
    // A strike far taller than the cell is refused glyph by glyph as an
    // outline face's oversized glyphs are.
    sized->glyph_limit_ = FT_Pos{64} * kGlyphLimitInCells * s.cell_height;
    return sized;
  }

  // The cell is the Windows ascent plus descent; the em follows from it.
  const DesignMetrics& d = sized->file_->metrics();
  const double total = static_cast<double>(d.win_ascent) + d.win_descent;
  const double pixels_per_unit = s.cell_height / total;
  const double em = d.units_per_em * pixels_per_unit;
  const FT_F26Dot6 em_y = std::max<FT_F26Dot6>(1, std::lround(em * 64.0));
  const double natural_average = (d.avg_char_width > 0 ? d.avg_char_width : d.units_per_em / 2.0) * pixels_per_unit;
  FT_F26Dot6 em_x = em_y;
  if (s.width > 0) em_x = std::max<FT_F26Dot6>(1, std::lround(em_y * (s.width / natural_average)));
  if (FT_Set_Char_Size(face, em_x, em_y, 72, 72) != 0) return nullptr;

  sized->ascent_ = RoundToInt(d.win_ascent * pixels_per_unit);
  sized->height_ = s.cell_height;
  sized->average_width_ = s.width > 0 ? s.width : std::max(1, RoundToInt(natural_average));
  sized->synthetic_bold_ = synthetic_bold && s.bold;
  sized->synthetic_italic_ = synthetic_italic && s.italic;
  // Windows widens simulated bold by about a pixel at text sizes; larger
  // sizes get a proportional stroke, in whole pixels so advances stay whole.
  sized->embolden_ = FT_Pos{64} * std::max(1, RoundToInt(em / 24.0));
  // No real glyph reaches beyond a few ems; a damaged outline that does
  // would cost a huge bitmap, so it is refused. (The em is at most twice
  // the cell: ReadDesignMetrics.)
  sized->glyph_limit_ = FT_Pos{64} * kGlyphLimitInCells * std::max(s.cell_height, std::max(1, RoundToInt(em)));
  return sized;
}

SizedFace::~SizedFace() {
  if (size_ != nullptr) FT_Done_Size(size_);
}

GlyphRef SizedFace::GetGlyph(char32_t c) {
  RecentGlyph& recent = recent_[c % recent_.size()];
  if (recent.glyph && recent.c == c) return recent.glyph;
  GlyphKey key;
  key.face_id = file_->id();
  key.cell_height = style_.cell_height;
  key.width = style_.width;
  key.flags = (style_.bold ? 1u : 0u) | (style_.italic ? 2u : 0u);
  key.character = c;
  GlyphRef glyph = cache_->Find(key);
  if (!glyph) glyph = cache_->Insert(key, Rasterize(c));
  recent.c = c;
  recent.glyph = glyph;
  return glyph;
}

Glyph SizedFace::Rasterize(char32_t c) {
  Glyph g;
  const FT_UInt index = file_->CharIndex(c);
  if (index == 0) return g;
  FT_Face face = file_->face();
  if (FT_Activate_Size(size_) != 0) return g;
  FT_Int32 flags = FT_LOAD_TARGET_LIGHT;
  if (file_->scalable()) flags |= FT_LOAD_NO_BITMAP;
  if (FT_Load_Glyph(face, index, flags) != 0) return g;
  FT_GlyphSlot slot = face->glyph;
  FT_Pos advance = slot->advance.x;

  if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    if (synthetic_bold_) {
      // Widens the strokes to the right, keeping the left edge, as
      // Windows' simulated bold does; the advance grows by as much.
      if (FT_Outline_EmboldenXY(&slot->outline, embolden_, 0) != 0) return g;
      advance += embolden_;
    }
    if (synthetic_italic_) FT_Outline_Transform(&slot->outline, &kOblique);
    FT_BBox box;
    FT_Outline_Get_CBox(&slot->outline, &box);
    if (box.xMax - box.xMin > glyph_limit_ || box.yMax - box.yMin > glyph_limit_ || box.xMin < -glyph_limit_ ||
        box.xMax > glyph_limit_ || box.yMin < -glyph_limit_ || box.yMax > glyph_limit_) {
      return g;
    }
  } else if (slot->format != FT_GLYPH_FORMAT_BITMAP) {
    return g;
  }
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return g;

  const FT_Bitmap& bm = slot->bitmap;
  const int32_t w = static_cast<int32_t>(bm.width), h = static_cast<int32_t>(bm.rows);
  if (w > glyph_limit_ / 64 || h > glyph_limit_ / 64) return g;
  if (w > 0 && h > 0) {
    g.coverage.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    if (bm.pixel_mode == FT_PIXEL_MODE_GRAY && bm.num_grays == 256) {
      for (int32_t y = 0; y < h; ++y) {
        const uint8_t* row = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
        uint8_t* out = g.coverage.data() + static_cast<size_t>(y) * static_cast<size_t>(w);
        for (int32_t x = 0; x < w; ++x) out[x] = CoverageLevel(row[x]);
      }
    } else if (bm.pixel_mode == FT_PIXEL_MODE_MONO || bm.pixel_mode == FT_PIXEL_MODE_GRAY ||
               bm.pixel_mode == FT_PIXEL_MODE_GRAY2 || bm.pixel_mode == FT_PIXEL_MODE_GRAY4) {
      // Other depths are unpacked to a byte per sample of 0..levels−1 first.
      FT_Bitmap bytes;
      FT_Bitmap_Init(&bytes);
      FT_Library lib = face->glyph->library;
      if (FT_Bitmap_Convert(lib, &bm, &bytes, 1) != 0) {
        FT_Bitmap_Done(lib, &bytes);
        return g;
      }
      const unsigned top = bm.pixel_mode == FT_PIXEL_MODE_MONO ? 1u : std::max<unsigned>(1, bm.num_grays - 1u);
      for (int32_t y = 0; y < h; ++y) {
        const uint8_t* row = bytes.buffer + static_cast<ptrdiff_t>(y) * bytes.pitch;
        uint8_t* out = g.coverage.data() + static_cast<size_t>(y) * static_cast<size_t>(w);
        for (int32_t x = 0; x < w; ++x) out[x] = static_cast<uint8_t>((std::min<unsigned>(row[x], top) * 64u + top / 2) / top);
      }
      FT_Bitmap_Done(lib, &bytes);
    } else {
      return g;  // colour bitmaps are not text coverage
    }
  }
  g.origin_x = slot->bitmap_left;
  g.origin_y = slot->bitmap_top;
  g.box_width = w;
  g.box_height = h;
  g.advance = Pixels(advance);
  g.found = (w > 0 && h > 0) || c == U' ';
  if (!g.found) g = Glyph{};
  return g;
}

}  // namespace marl::font
