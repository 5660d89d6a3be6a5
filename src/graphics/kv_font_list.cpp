// The game's font list.
#include "graphics/kv_font_list.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "graphics/game_host.h"
#include "resource/resolve_path.h"

namespace marl::graphics {

// Extra font folders come from MARL_FONT_DIRS and the game's Fonts folder. A found path that is
// not a directory is dropped, so a plain file named Fonts adds nothing. The error_code overload
// does not throw; on error it answers false, and the path is dropped too.
font::LibraryOptions CKvFontList::GameOptions() {
  font::LibraryOptions options;
  // A game's own faces sit in its Fonts folder, however its letters are cased.
  std::string game_fonts = resource::FindPathNoCase("Fonts");
  std::error_code ec;
  if (!game_fonts.empty() && !std::filesystem::is_directory(game_fonts, ec)) game_fonts.clear();
  options.extra_dirs = font::ExtraFontDirs(std::getenv("MARL_FONT_DIRS"), game_fonts);
  return options;
}

CKvFontList::CKvFontList() : CKvFontList(GameOptions()) {}

CKvFontList::CKvFontList(const font::LibraryOptions& options) : library_(font::FontLibrary::Create(options)) {}

const std::vector<std::string>& CKvFontList::names() const {
  // A static empty list, so the returned reference stays valid even when no library could be
  // created.
  static const std::vector<std::string> kNone;
  return library_ ? library_->families() : kNone;
}

CKvFontList* CurrentFontList() {
  // Null whenever no host is installed, so callers must check before use.
  GameHost* host = CurrentGameHost();
  return host != nullptr ? host->font_list() : nullptr;
}

}  // namespace marl::graphics
