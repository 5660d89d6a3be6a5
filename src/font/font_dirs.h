// The folders of font files a game adds to the installed faces: those named
// in MARL_FONT_DIRS (colon-separated) and the game's own Fonts/ folder, so a
// game can ship the face it was made with.
//
// Each font file is checked with FreeType before fontconfig sees it: a damaged
// or truncated file is skipped with one warning, never loaded half.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

typedef struct _FcConfig FcConfig;

namespace marl::font {

class FtLibrary;

// Receives the warnings of the font scan (one line each, no newline).
using WarningSink = std::function<void(const std::string&)>;
// Writes the warning to standard error with the prefix "marl: ".
void WarnOnStandardError(const std::string& text);

// The folders of a colon-separated list (MARL_FONT_DIRS; empty entries are
// skipped) followed by the game's font folder when it is not empty.
std::vector<std::string> ExtraFontDirs(const char* env_list, const std::string& game_fonts_dir);

// Whether the file name ends in an extension of a font format FreeType
// reads (.ttf, .otf, .ttc, .otc, .pfa, .pfb, .pcf, .bdf, .fon, .fnt, .woff,
// .woff2), in any letter case.
bool HasFontExtension(const std::string& path);

// Why FreeType refuses the file: empty when every face in it opens.
std::string CheckFontFile(const std::shared_ptr<FtLibrary>& library, const std::string& path);

// Adds every font file under the folder (its subfolders included, in name
// order) to the configuration; files that fail the check, or that fontconfig
// cannot read, are skipped with a warning. Returns the number added. A folder
// that does not exist adds nothing and warns.
int AddFontDir(FcConfig* config, const std::shared_ptr<FtLibrary>& library, const std::string& dir,
               const WarningSink& warn);

}  // namespace marl::font
