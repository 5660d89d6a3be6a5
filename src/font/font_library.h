// FontLibrary: the installed faces under the names games use.
//
// It is built once when a game starts: fontconfig's faces (the system's, and
// the files of the game's extra font folders, font_dirs.h), their family
// names in enumeration order, then the Windows names of the alias table that
// resolve to an installed family. The family list answers whether a name is
// installed; a name (real or alias) opens a face at a cell height, weight,
// slant and width. Every face shares one bounded glyph cache.
//
// Faces opened from the library keep what they use alive (FreeType, the face
// file, the glyph cache), so they may outlive the library. Everything here
// is used on one thread.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "font/alias_table.h"
#include "font/face.h"
#include "font/family_table.h"
#include "font/font_dirs.h"
#include "font/glyph.h"
#include "font/glyph_cache.h"

namespace marl::font {

struct LibraryOptions {
  // The faces fontconfig's own configuration installs. Tests turn them off to
  // draw with their own files only.
  bool system_fonts = true;
  // Folders of font files to add (ExtraFontDirs).
  std::vector<std::string> extra_dirs;
  size_t glyph_cache_bytes = size_t{16} << 20;
  WarningSink warn = WarnOnStandardError;
};

class FontLibrary {
 public:
  // Null only when FreeType or fontconfig cannot start.
  static std::shared_ptr<FontLibrary> Create(const LibraryOptions& options);

  // The family list: installed family names in fontconfig's order, then the
  // aliases that resolve, each name once.
  const std::vector<std::string>& families() const { return families_; }
  // Exact, case-sensitive.
  bool Contains(const std::string& name) const { return family_set_.count(name) != 0; }
  // The aliases that resolved, with their families.
  const std::vector<ResolvedAlias>& aliases() const { return aliases_; }
  // The installed family a name draws with: itself, or its alias's family;
  // empty when the name is not on the list.
  std::string FamilyOf(const std::string& name) const;
  // The face a name opens for bold and italic.
  FaceChoice Choose(const std::string& name, bool bold, bool italic) const;
  // The name's face in the style; null when the name is unknown or its face
  // cannot be opened. The faces opened last are kept and handed out again:
  // fonts drop their faces at every change (squeezing text changes the
  // width at every draw), and a face found again keeps its recent glyphs.
  std::shared_ptr<SizedFace> OpenFace(const std::string& name, const FaceStyle& style);

  GlyphCache& glyph_cache() { return *cache_; }
  const FamilyTable& table() const { return table_; }

 private:
  FontLibrary() = default;
  std::shared_ptr<FaceFile> FileOf(const FaceInfo& info);

  std::shared_ptr<FtLibrary> ft_;
  std::shared_ptr<GlyphCache> cache_;
  WarningSink warn_;
  FamilyTable table_;
  std::vector<std::string> families_;
  std::unordered_set<std::string> family_set_;
  std::vector<ResolvedAlias> aliases_;
  std::unordered_map<std::string, std::string> alias_family_;
  // Face files opened so far, by path and index; null for those FreeType
  // refused (asked once, warned once).
  std::map<std::pair<std::string, long>, std::shared_ptr<FaceFile>> files_;
  uint32_t next_file_id_ = 1;
  // Sized faces opened last, most recent first.
  struct SizedEntry {
    uint32_t file_id;
    FaceStyle style;
    std::shared_ptr<SizedFace> face;
  };
  std::vector<SizedEntry> sized_;
};

}  // namespace marl::font
