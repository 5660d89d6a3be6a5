// CKvFontList: the font families a game sees, enumerated once when the game
// starts: the installed families, the files of the folders named in
// MARL_FONT_DIRS and of the game's own Fonts/ folder, and the Windows family
// names of the alias table that resolve to an installed face. A face name is
// accepted into a Font only when it is on this list; Font.exist? answers from
// it. Fonts installed while the game runs are not seen.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "font/font_library.h"

namespace marl::graphics {

class CKvFontList {
 public:
  // Enumerates as a game starts: the system's faces, MARL_FONT_DIRS and the
  // "Fonts" folder of the current directory (the game folder), found in any
  // letter case.
  CKvFontList();
  // Enumerates with the given options (tests, tools).
  explicit CKvFontList(const font::LibraryOptions& options);
  CKvFontList(const CKvFontList&) = delete;
  CKvFontList& operator=(const CKvFontList&) = delete;

  // Exact, case-sensitive.
  bool Contains(const std::string& name) const { return library_ && library_->Contains(name); }
  // The names in list order (empty when fonts could not be enumerated).
  const std::vector<std::string>& names() const;
  // The library that fonts open their faces from; null when fonts could not
  // be enumerated.
  const std::shared_ptr<font::FontLibrary>& library() const { return library_; }

  // The options a game starts with, from the environment and the current
  // directory.
  static font::LibraryOptions GameOptions();

 private:
  std::shared_ptr<font::FontLibrary> library_;
};

// The font list of the running game (GameHost), or null when no game runs.
CKvFontList* CurrentFontList();

}  // namespace marl::graphics
