// Building the family list and opening faces by name.
#include "font/font_library.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>

namespace marl::font {

namespace {

// Sized faces kept for reuse: enough for the faces and sizes a game's
// windows use at a time, each at a few squeeze widths.
constexpr size_t kKeptSizedFaces = 48;

}  // namespace

std::shared_ptr<FontLibrary> FontLibrary::Create(const LibraryOptions& options) {
  std::shared_ptr<FontLibrary> lib(new FontLibrary);
  lib->ft_ = FtLibrary::Create();
  if (!lib->ft_) return nullptr;
  lib->cache_ = std::make_shared<GlyphCache>(options.glyph_cache_bytes);
  // An empty sink in the options falls back to writing warnings on standard error.
  lib->warn_ = options.warn ? options.warn : WarningSink(WarnOnStandardError);

  // A configuration of our own, not fontconfig's process-wide one, so that
  // added folders stay with this library.
  FcConfig* config = options.system_fonts ? FcInitLoadConfigAndFonts() : FcConfigCreate();
  if (config == nullptr) return nullptr;
  // The folders are added before the table is built, so that their faces are listed in it. The
  // count each call returns is not used; problems reach only the warning sink.
  for (const std::string& dir : options.extra_dirs) AddFontDir(config, lib->ft_, dir, lib->warn_);
  lib->table_ = FamilyTable::FromConfig(config);
  // The configuration can be destroyed here: the table holds copied paths and indices, and faces
  // are opened later through FreeType alone.
  FcConfigDestroy(config);

  // families_ lists the real family names first, then each alias that is not already among them.
  // family_set_ is what keeps the list free of duplicates.
  for (const std::string& name : lib->table_.names()) {
    lib->families_.push_back(name);
    lib->family_set_.insert(name);
  }
  const FamilyTable& table = lib->table_;
  lib->aliases_ = ResolveAliases([&table](const std::string& name) { return table.Contains(name); });
  for (const ResolvedAlias& a : lib->aliases_) {
    if (lib->family_set_.insert(a.alias).second) lib->families_.push_back(a.alias);
    lib->alias_family_.emplace(a.alias, a.family);
  }
  return lib;
}

// An installed family is used under its own name, even when it is also an alias. A name that is
// neither gives an empty string, which Choose turns into no face.
std::string FontLibrary::FamilyOf(const std::string& name) const {
  if (table_.Contains(name)) return name;
  auto it = alias_family_.find(name);
  return it != alias_family_.end() ? it->second : std::string();
}

FaceChoice FontLibrary::Choose(const std::string& name, bool bold, bool italic) const {
  const std::string family = FamilyOf(name);
  if (family.empty()) return FaceChoice{};
  return table_.Choose(family, bold, italic);
}

// A failed open is cached as null too, so a bad file warns once and is not retried. Ids grow with
// each attempt, failed ones included.
std::shared_ptr<FaceFile> FontLibrary::FileOf(const FaceInfo& info) {
  const auto key = std::make_pair(info.path, info.index);
  auto it = files_.find(key);
  if (it != files_.end()) return it->second;
  std::string error;
  std::shared_ptr<FaceFile> file = FaceFile::Open(ft_, info.path, info.index, next_file_id_++, &error);
  if (!file) warn_("cannot open font file '" + info.path + "' (" + error + ")");
  files_.emplace(key, file);
  return file;
}

// sized_ is kept most recent first. A hit at position 3 rotates entries 0 to 2 down one place and
// moves it to the front. The file and style fix the choice, and with it the synthetic flags, so
// they make the whole key. When full, the least recent entry is dropped, though callers may still
// hold it.
std::shared_ptr<SizedFace> FontLibrary::OpenFace(const std::string& name, const FaceStyle& style) {
  const FaceChoice choice = Choose(name, style.bold, style.italic);
  if (choice.face == nullptr) return nullptr;
  std::shared_ptr<FaceFile> file = FileOf(*choice.face);
  if (!file) return nullptr;
  for (size_t i = 0; i < sized_.size(); ++i) {
    if (sized_[i].file_id == file->id() && sized_[i].style == style) {
      std::rotate(sized_.begin(), sized_.begin() + static_cast<ptrdiff_t>(i), sized_.begin() + static_cast<ptrdiff_t>(i) + 1);
      return sized_.front().face;
    }
  }
  const uint32_t id = file->id();
  std::shared_ptr<SizedFace> face =
      SizedFace::Open(std::move(file), style, choice.synthetic_bold, choice.synthetic_italic, cache_);
  if (!face) return nullptr;
  if (sized_.size() >= kKeptSizedFaces) sized_.pop_back();
  sized_.insert(sized_.begin(), SizedEntry{id, style, face});
  return face;
}

}  // namespace marl::font
