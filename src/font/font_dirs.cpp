// Scanning the game's font folders.
#include "font/font_dirs.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "font/face.h"

namespace marl::font {

namespace fs = std::filesystem;

namespace {

// A collection cannot hold more faces than this; a header claiming more is
// damaged.
constexpr long kMaxFacesPerFile = 1024;

// The cast to unsigned char keeps tolower defined for bytes above 127.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

}  // namespace

void WarnOnStandardError(const std::string& text) { std::fprintf(stderr, "marl: %s\n", text.c_str()); }

// Worked example: "a::b:" yields "a" and "b". The empty piece between the two colons and the one
// after the last colon are skipped. Testing start <= size lets the final piece be read, and an
// empty list yields no folders.
std::vector<std::string> ExtraFontDirs(const char* env_list, const std::string& game_fonts_dir) {
  std::vector<std::string> dirs;
  if (env_list != nullptr) {
    std::string list = env_list;
    size_t start = 0;
    while (start <= list.size()) {
      size_t end = list.find(':', start);
      if (end == std::string::npos) end = list.size();
      if (end > start) dirs.push_back(list.substr(start, end - start));
      start = end + 1;
    }
  }
  if (!game_fonts_dir.empty()) dirs.push_back(game_fonts_dir);
  return dirs;
}

bool HasFontExtension(const std::string& path) {
  static const char* const kExtensions[] = {".ttf", ".otf", ".ttc", ".otc", ".pfa", ".pfb",
                                            ".pcf", ".bdf", ".fon", ".fnt", ".woff", ".woff2"};
  // extension() keeps the dot, and lowering the case lets ".TTF" match ".ttf".
  const std::string ext = Lower(fs::path(path).extension().string());
  for (const char* e : kExtensions) {
    if (ext == e) return true;
  }
  return false;
}

// Each face is opened through FaceFile::Open, which also refuses faces without glyphs, units per
// em or sizes. The face is dropped again right away, so id 0 is never seen by the cache. The first
// failure found is returned.
std::string CheckFontFile(const std::shared_ptr<FtLibrary>& library, const std::string& path) {
  FT_Face face = nullptr;
  // Index −1 only reads how many faces the file holds.
  FT_Error e = FT_New_Face(library->get(), path.c_str(), -1, &face);
  if (e != 0) {
    const char* text = FT_Error_String(e);
    return text != nullptr ? text : "not a font FreeType reads";
  }
  const long count = face->num_faces;
  FT_Done_Face(face);
  // A count above kMaxFacesPerFile is treated as damaged rather than opened face by face.
  if (count <= 0 || count > kMaxFacesPerFile) return "bad face count";
  for (long i = 0; i < count; ++i) {
    std::string error;
    if (!FaceFile::Open(library, path, i, 0, &error)) return error.empty() ? "face cannot be opened" : error;
  }
  return std::string();
}

// The files are collected and sorted before any is added, so the order in which they reach
// fontconfig does not depend on the order of the directory walk.
int AddFontDir(FcConfig* config, const std::shared_ptr<FtLibrary>& library, const std::string& dir,
               const WarningSink& warn) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    warn("font folder '" + dir + "' not found");
    return 0;
  }
  std::vector<std::string> files;
  // An error while walking ends the walk without a warning, but the files already found are still
  // checked and added. Subfolders that cannot be read are skipped.
  for (fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    // Gives each entry its own error code, so an entry whose type cannot be read is only passed
    // over and does not stop the walk.
    std::error_code type_error;
    if (it->is_regular_file(type_error) && HasFontExtension(it->path().string())) {
      files.push_back(it->path().string());
    }
  }
  std::sort(files.begin(), files.end());
  int added = 0;
  for (const std::string& path : files) {
    const std::string problem = CheckFontFile(library, path);
    if (!problem.empty()) {
      warn("skipping damaged font file '" + path + "' (" + problem + ")");
      continue;
    }
    if (!FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(path.c_str()))) {
      warn("skipping font file '" + path + "' (fontconfig cannot read it)");
      continue;
    }
    ++added;
  }
  return added;
}

}  // namespace marl::font
