// marl-tool: what a game maker needs besides the player.
//
//   marl-tool archive pack DIR FILE     every file under DIR into an encrypted archive
//   marl-tool archive unpack FILE DIR   the entries of an archive into DIR
//   marl-tool archive list FILE         entry sizes and names
//   marl-tool scripts pack DIR FILE     a folder of .rb files into a scripts file
//   marl-tool scripts unpack FILE DIR   a scripts file into a folder of .rb files
//   marl-tool image convert IN OUT.png  decode IN as the runtime does, write it as PNG
//   marl-tool fonts [GAME_DIR]          the font names a game sees (GAME_DIR/Fonts and
//                                       MARL_FONT_DIRS included) and what each Windows
//                                       name draws with
//
// Archive entry names are paths relative to DIR with backslashes, as games
// name their files. Unpacking refuses an archive with an absolute entry name
// or one with a ".." component, before writing anything, so that no archive
// can write outside DIR.
//
// Scripts folders: section i becomes the file "NNN_name.rb", NNN being i with
// leading zeros to at least three digits (all files of one folder get the
// same width, so that file-name order is section order). In the name, "%",
// "/", "\" and control characters are written as %XX (hexadecimal byte).
// Packing takes the .rb files in file-name order, drops a leading prefix of
// digits and "_", decodes %XX and drops ".rb": unpacking and packing again
// gives back the same sections.
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "font/font_library.h"
#include "resource/archive.h"
#include "image/dib_image.h"
#include "image/image_loader.h"
#include "resource/nx_file.h"
#include "resource/resolve_path.h"
#include "resource/scripts_file.h"

namespace fs = std::filesystem;
using namespace marl::resource;
using namespace marl::image;

namespace {

int Fail(const std::string& message) {
  std::fprintf(stderr, "marl-tool: %s\n", message.c_str());
  return 1;
}

bool ReadWhole(const fs::path& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool WriteWhole(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return !out.fail();
}

// ---------------------------------------------------------------------------
// Archives.

int ArchivePack(const fs::path& dir, const fs::path& file) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return Fail(dir.string() + ": not a folder");
  std::vector<std::pair<std::string, fs::path>> files;
  const fs::path out_path = fs::weakly_canonical(file, ec);
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    // The archive being written may lie inside the folder.
    if (fs::weakly_canonical(it->path(), ec) == out_path) continue;
    std::string name = it->path().lexically_relative(dir).generic_string();
    std::replace(name.begin(), name.end(), '/', '\\');
    files.emplace_back(name, it->path());
  }
  if (ec) return Fail(dir.string() + ": " + ec.message());
  std::sort(files.begin(), files.end());
  ArchiveWriter writer;
  if (!writer.Create(file.string())) return Fail(file.string() + ": cannot be written");
  for (const auto& [name, path] : files) {
    std::string bytes;
    if (!ReadWhole(path, bytes)) return Fail(path.string() + ": cannot be read");
    if (!writer.Add(name, bytes.data(), bytes.size())) {
      return Fail(name + ": name of 260 bytes or more, file of 4 GiB or more, or write error");
    }
  }
  if (!writer.Finish()) return Fail(file.string() + ": write error");
  std::printf("%zu files packed into %s\n", files.size(), file.string().c_str());
  return 0;
}

// An entry name that stays inside the folder: relative, without "..".
bool SafeEntryName(const std::string& name, std::string& relative) {
  if (name.empty() || name[0] == '\\' || name[0] == '/') return false;
  if (name.size() >= 2 && name[1] == ':') return false;  // a drive letter
  relative.clear();
  size_t start = 0;
  bool any = false;
  while (start <= name.size()) {
    size_t end = name.find_first_of("\\/", start);
    if (end == std::string::npos) end = name.size();
    std::string part = name.substr(start, end - start);
    if (part == "..") return false;
    if (part.find('\0') != std::string::npos) return false;
    if (!part.empty() && part != ".") {
      if (any) relative += '/';
      relative += part;
      any = true;
    }
    start = end + 1;
  }
  return any;
}

int ArchiveUnpack(const fs::path& file, const fs::path& dir) {
  CNxArchive archive;
  if (!archive.Open(file.string()) || !archive.IsOpen()) return Fail(file.string() + ": not an archive");
  std::vector<std::string> targets;
  for (const ArchiveEntry& entry : archive.Entries()) {
    std::string relative;
    if (!SafeEntryName(entry.name, relative)) {
      return Fail("refusing to unpack: entry name \"" + entry.name +
                  "\" is absolute or leaves the folder; nothing was written");
    }
    targets.push_back(relative);
  }
  std::error_code ec;
  for (size_t i = 0; i < targets.size(); ++i) {
    fs::path target = dir / targets[i];
    fs::create_directories(target.parent_path(), ec);
    std::string bytes;
    if (!archive.ReadEntry(archive.Entries()[i], bytes)) return Fail(archive.Entries()[i].name + ": cannot be read");
    if (!WriteWhole(target, bytes)) return Fail(target.string() + ": cannot be written");
  }
  std::printf("%zu files unpacked into %s\n", targets.size(), dir.string().c_str());
  return 0;
}

int ArchiveList(const fs::path& file) {
  CNxArchive archive;
  if (!archive.Open(file.string()) || !archive.IsOpen()) return Fail(file.string() + ": not an archive");
  for (const ArchiveEntry& entry : archive.Entries()) std::printf("%10u  %s\n", entry.size, entry.name.c_str());
  return 0;
}

// ---------------------------------------------------------------------------
// Scripts files.

int ScriptsPack(const fs::path& dir, const fs::path& file) {
  std::vector<ScriptSection> sections;
  std::string error;
  if (!ReadScriptsFolder(dir.string(), sections, &error)) return Fail(error);
  std::string bytes;
  if (!EncodeScriptsFile(sections, bytes)) return Fail("compressing the scripts failed");
  if (!WriteWhole(file, bytes)) return Fail(file.string() + ": cannot be written");
  std::printf("%zu sections packed into %s\n", sections.size(), file.string().c_str());
  return 0;
}

int ScriptsUnpack(const fs::path& file, const fs::path& dir) {
  std::string bytes, error;
  if (!ReadWhole(file, bytes)) return Fail(file.string() + ": cannot be read");
  std::vector<ScriptSection> sections;
  if (!DecodeScriptsFile(bytes, sections, &error)) return Fail(file.string() + ": " + error);
  std::error_code ec;
  fs::create_directories(dir, ec);
  for (size_t i = 0; i < sections.size(); ++i) {
    fs::path target = dir / SectionFileName(i, sections.size(), sections[i].name);
    if (!WriteWhole(target, sections[i].text)) return Fail(target.string() + ": cannot be written");
  }
  std::printf("%zu sections unpacked into %s\n", sections.size(), dir.string().c_str());
  return 0;
}

// ---------------------------------------------------------------------------
// Images.

void PrintImageMessage(const std::string& title, const std::string& text, unsigned) {
  std::fprintf(stderr, "marl-tool: %s: %s\n", title.c_str(), text.c_str());
}

int ImageConvert(const fs::path& in, const fs::path& out) {
  SetImageMessageSink(PrintImageMessage);
  CNxFile file;
  if (!file.Open(in.string(), NXFILE_READ)) return Fail(in.string() + ": cannot be opened");
  CNxImageLoader loader;
  std::unique_ptr<CNxDIBImage> image = loader.Decode(file);
  if (!image) return Fail(in.string() + ": not a BMP, PNG or JPEG image that the runtime can load");

  // The picture as a 32-bit bitmap holds it: blue, green, red, alpha.
  alignas(NxBitmapInfoHeader) uint8_t block[40] = {};
  NxBitmapInfoHeader header{};
  header.size = 40;
  header.width = image->Width();
  header.height = -image->Height();
  header.planes = 1;
  header.bitCount = 32;
  std::memcpy(block, &header, sizeof header);
  CNxDIBImage bitmap;
  if (!bitmap.AllocateFromHeader(reinterpret_cast<NxBitmapInfoHeader*>(block)) ||
      !bitmap.ConvertFrom(0, 0, *image, nullptr)) {
    return Fail(in.string() + ": the picture cannot be converted");
  }

  std::FILE* f = std::fopen(out.string().c_str(), "wb");
  if (f == nullptr) return Fail(out.string() + ": cannot be written");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return Fail(out.string() + ": writing the PNG failed");
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(bitmap.Width()), static_cast<png_uint_32>(bitmap.Height()), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_set_bgr(png);
  for (int y = 0; y < bitmap.Height(); ++y) png_write_row(png, bitmap.Row(y));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  if (std::fclose(f) != 0) return Fail(out.string() + ": write error");
  return 0;
}

// The family list as a game started in game_dir sees it, then every Windows
// name of the alias table with the face it draws with, or the faces that
// would give it one.
int Fonts(const std::string& game_dir) {
  namespace font = marl::font;
  std::string game_fonts = FindPathNoCase("Fonts", game_dir);
  std::error_code ec;
  if (!game_fonts.empty() && !fs::is_directory(game_fonts, ec)) game_fonts.clear();
  font::LibraryOptions options;
  options.extra_dirs = font::ExtraFontDirs(std::getenv("MARL_FONT_DIRS"), game_fonts);
  std::shared_ptr<font::FontLibrary> library = font::FontLibrary::Create(options);
  if (!library) return Fail("fonts cannot be enumerated (FreeType or fontconfig failed)");

  std::printf("Font names (%zu), in the order games see them:\n", library->families().size());
  for (const std::string& name : library->families()) std::printf("  %s\n", name.c_str());
  std::printf("\nWindows names:\n");
  for (const font::AliasRule& rule : font::AliasRules()) {
    if (library->table().Contains(rule.alias)) {
      std::printf("  %s: installed under its own name\n", rule.alias.c_str());
      continue;
    }
    const std::string family = library->FamilyOf(rule.alias);
    if (family.empty()) {
      std::string candidates;
      for (const std::string& c : rule.candidates) candidates += (candidates.empty() ? "" : ", ") + c;
      std::printf("  %s: draws nothing; install one of: %s\n", rule.alias.c_str(), candidates.c_str());
      continue;
    }
    const font::FaceChoice face = library->Choose(rule.alias, false, false);
    std::printf("  %s -> %s (%s)\n", rule.alias.c_str(), family.c_str(),
                face.face != nullptr ? face.face->path.c_str() : "?");
  }
  return 0;
}

int Usage() {
  std::fprintf(stderr,
               "usage: marl-tool archive pack DIR FILE\n"
               "       marl-tool archive unpack FILE DIR\n"
               "       marl-tool archive list FILE\n"
               "       marl-tool scripts pack DIR FILE\n"
               "       marl-tool scripts unpack FILE DIR\n"
               "       marl-tool image convert IN OUT.png\n"
               "       marl-tool fonts [GAME_DIR]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  auto is = [&](const char* group, const char* command, size_t count) {
    return args.size() == count && args[0] == group && args[1] == command;
  };
  if (is("archive", "pack", 4)) return ArchivePack(args[2], args[3]);
  if (is("archive", "unpack", 4)) return ArchiveUnpack(args[2], args[3]);
  if (is("archive", "list", 3)) return ArchiveList(args[2]);
  if (is("scripts", "pack", 4)) return ScriptsPack(args[2], args[3]);
  if (is("scripts", "unpack", 4)) return ScriptsUnpack(args[2], args[3]);
  if (is("image", "convert", 4)) return ImageConvert(args[2], args[3]);
  if (!args.empty() && args[0] == "fonts" && args.size() <= 2) return Fonts(args.size() == 2 ? args[1] : "");
  return Usage();
}
