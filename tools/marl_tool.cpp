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
// name their files. Packing follows links to files and folders and refuses
// a folder link that loops and a link to nothing, naming it. Unpacking
// refuses, before writing anything, an archive with an absolute entry name,
// one with a ".." component, and one whose files would be written through a
// symbolic link already inside DIR, so that no archive can write outside
// DIR; of entries that name the same file in another letter case it keeps
// the first (the one the runtime reads) and warns about the others.
//
// Scripts folders: section i becomes the file "NNN_name.rb", NNN being i with
// leading zeros to at least three digits (all files of one folder get the
// same width, so that file-name order is section order). In the name, "%",
// "/", "\" and control characters are written as %XX (hexadecimal byte).
// Packing takes the .rb files in file-name order, drops a leading prefix of
// digits and "_", decodes %XX and drops ".rb": unpacking and packing again
// gives back the same sections.
#include <dirent.h>
#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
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
// Packing archives.

struct FileToPack {
  std::string name;  // relative to the packed folder, '/' separators
  fs::path path;
};

// A folder on the way down from the packed folder, to recognise a folder
// link that leads back into one of them.
struct FolderId {
  dev_t device;
  ino_t inode;
  bool operator==(const FolderId&) const = default;
};

// Collects the files under dir, whose name relative to the packed folder is
// `relative` (empty for the packed folder itself). Links are followed, to
// files and to folders alike, so that everything a game maker sees in the
// folder is packed; a folder link back into a folder above it (a loop), a
// link to nothing and anything that is neither file nor folder are refused
// by name. False with the message in *error.
bool CollectFiles(const fs::path& dir, const std::string& relative, std::vector<FolderId>& above,
                  std::vector<FileToPack>& files, std::string* error) {
  std::error_code ec;
  std::vector<fs::path> entries;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
  if (ec) {
    *error = (relative.empty() ? dir.string() : relative) + ": " + ec.message();
    return false;
  }
  for (const fs::path& path : entries) {
    const std::string name = relative.empty() ? path.filename().string() : relative + "/" + path.filename().string();
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
      struct stat link;
      const bool dangling = ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
      *error = name + ": " + (dangling ? std::string("a link to nothing") : std::strerror(errno));
      return false;
    }
    if (S_ISREG(st.st_mode)) {
      files.push_back({name, path});
    } else if (S_ISDIR(st.st_mode)) {
      const FolderId id{st.st_dev, st.st_ino};
      if (std::find(above.begin(), above.end(), id) != above.end()) {
        *error = name + ": a folder link back into a folder that contains it (a loop)";
        return false;
      }
      above.push_back(id);
      if (!CollectFiles(path, name, above, files, error)) return false;
      above.pop_back();
    } else {
      *error = name + ": neither a file nor a folder";
      return false;
    }
  }
  return true;
}

int ArchivePack(const fs::path& dir, const fs::path& file) {
  struct stat top;
  if (::stat(dir.c_str(), &top) != 0 || !S_ISDIR(top.st_mode)) return Fail(dir.string() + ": not a folder");
  std::vector<FolderId> above{{top.st_dev, top.st_ino}};
  std::vector<FileToPack> files;
  std::string error;
  if (!CollectFiles(dir, std::string(), above, files, &error)) return Fail(error + "; nothing was packed");
  // The archive being written may lie inside the folder (from an earlier run).
  struct stat out;
  if (::stat(file.c_str(), &out) == 0) {
    std::erase_if(files, [&](const FileToPack& f) {
      struct stat st;
      return ::stat(f.path.c_str(), &st) == 0 && st.st_dev == out.st_dev && st.st_ino == out.st_ino;
    });
  }
  for (FileToPack& f : files) std::replace(f.name.begin(), f.name.end(), '/', '\\');
  std::sort(files.begin(), files.end(), [](const FileToPack& a, const FileToPack& b) { return a.name < b.name; });
  ArchiveWriter writer;
  if (!writer.Create(file.string())) return Fail(file.string() + ": cannot be written");
  for (const FileToPack& f : files) {
    std::string bytes;
    if (!ReadWhole(f.path, bytes)) return Fail(f.path.string() + ": cannot be read");
    if (!writer.Add(f.name, bytes.data(), bytes.size())) {
      return Fail(f.name + ": name of 260 bytes or more, file of 4 GiB or more, or write error");
    }
  }
  if (!writer.Finish()) return Fail(file.string() + ": write error");
  std::printf("%zu files packed into %s\n", files.size(), file.string().c_str());
  return 0;
}

// ---------------------------------------------------------------------------
// Unpacking and listing archives.

std::string AsciiLower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// An entry name that stays inside the folder: relative, without "..". Its
// parts, without empty and "." parts, go to *parts.
bool SafeEntryName(const std::string& name, std::vector<std::string>* parts) {
  if (name.empty() || name[0] == '\\' || name[0] == '/') return false;
  if (name.size() >= 2 && name[1] == ':') return false;  // a drive letter
  parts->clear();
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("\\/", start);
    if (end == std::string::npos) end = name.size();
    std::string part = name.substr(start, end - start);
    if (part == "..") return false;
    if (part.find('\0') != std::string::npos) return false;
    if (!part.empty() && part != ".") parts->push_back(part);
    start = end + 1;
  }
  return !parts->empty();
}

// Why the entry `name` of the folder open as dir could not be used as a
// folder (want_folder) or a file; error is the errno of the failed call.
std::string WhyNot(int dir, const std::string& name, bool want_folder, int error) {
  struct stat st;
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(st.st_mode)) return "is a symbolic link; refusing to write through it";
    if (want_folder != S_ISDIR(st.st_mode)) return want_folder ? "is there and is not a folder" : "is there and is not a file";
  }
  return std::strerror(error);
}

std::string JoinParts(const std::vector<std::string>& parts, size_t count) {
  std::string path;
  for (size_t i = 0; i < count; ++i) path += (i ? "/" : "") + parts[i];
  return path;
}

// Where the entries go inside the unpack folder. Nothing is ever written
// through a symbolic link: every part of a path is looked at without
// following links, a link anywhere on the way is refused, and files are
// created anew (a file already there is removed first, so that not even a
// hard link to a file elsewhere is written through).
//
// Folder names match without regard to letter case, as the runtime's
// lookups do: an archive naming "Data" and "data" unpacks into one folder,
// and so does an archive whose folder is already there in another case.
class UnpackFolder {
 public:
  explicit UnpackFolder(int root) : root_(root) {}

  // The folder part of an entry (its parts but the last) as spelt on disk,
  // relative to the unpack folder; false with a message when a part is a
  // link or not a folder.
  bool Folder(const std::vector<std::string>& parts, std::string* folder, std::string* error) {
    std::string path;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
      const std::string key = AsciiLower(JoinParts(parts, i + 1));
      auto it = folders_.find(key);
      if (it == folders_.end()) {
        std::string spelt = path.empty() ? parts[i] : path + "/" + parts[i];
        if (!Existing(path, parts[i], &spelt, error)) return false;
        it = folders_.emplace(key, spelt).first;
      }
      path = it->second;
    }
    *folder = path;
    return true;
  }

  // Refuses an entry whose file name is taken by a link or anything but a
  // file. (The folder was checked by Folder, so no link is on the way.)
  bool CheckFile(const std::string& folder, const std::string& name, std::string* error) {
    const std::string path = folder.empty() ? name : folder + "/" + name;
    struct stat st;
    if (::fstatat(root_, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISREG(st.st_mode)) return true;
    *error = path + ": " + WhyNot(root_, path, false, EEXIST);
    return false;
  }

  // Writes the file, creating the folders on the way; every step refuses
  // links, so that a link made after the checks is refused too.
  bool Write(const std::string& folder, const std::string& name, const std::string& bytes, std::string* error) {
    int fd = ::dup(root_);
    size_t start = 0;
    while (fd >= 0 && start < folder.size()) {
      size_t end = folder.find('/', start);
      if (end == std::string::npos) end = folder.size();
      const std::string part = folder.substr(start, end - start);
      int next = ::openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (next < 0 && errno == ENOENT && ::mkdirat(fd, part.c_str(), 0777) == 0) {
        next = ::openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      }
      if (next < 0) *error = folder.substr(0, end) + ": " + WhyNot(fd, part, true, errno);
      ::close(fd);
      fd = next;
      start = end + 1;
    }
    if (fd < 0) return false;
    const std::string path = folder.empty() ? name : folder + "/" + name;
    struct stat st;
    if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
      ::unlinkat(fd, name.c_str(), 0);
    }
    const int out = ::openat(fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (out < 0) *error = path + ": " + WhyNot(fd, name, false, errno);
    ::close(fd);
    if (out < 0) return false;
    bool ok = true;
    for (size_t done = 0; ok && done < bytes.size();) {
      const ssize_t n = ::write(out, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      ok = n > 0;
      if (ok) done += static_cast<size_t>(n);
    }
    ok = ::close(out) == 0 && ok;
    if (!ok) *error = path + ": write error";
    return ok;
  }

 private:
  // The entry of the folder `parent` (on-disk spelling, already checked)
  // named `part` in any letter case: the exact spelling first, then the
  // first in byte order. A missing entry keeps *spelt as it is. False when
  // the entry is a link or not a folder.
  bool Existing(const std::string& parent, const std::string& part, std::string* spelt, std::string* error) {
    const int dir = parent.empty() ? ::dup(root_)
                                   : ::openat(root_, parent.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) return true;  // the parent is new: so is this
    std::string found;
    struct stat st;
    if (::fstatat(dir, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      found = part;
    } else if (DIR* d = ::fdopendir(::dup(dir))) {
      const std::string lower = AsciiLower(part);
      while (dirent* e = ::readdir(d)) {
        if (AsciiLower(e->d_name) == lower && (found.empty() || std::string(e->d_name) < found)) found = e->d_name;
      }
      ::closedir(d);
    }
    bool ok = true;
    if (!found.empty()) {
      *spelt = parent.empty() ? found : parent + "/" + found;
      if (::fstatat(dir, found.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) {
        *error = *spelt + ": " + WhyNot(dir, found, true, ENOTDIR);
        ok = false;
      }
    }
    ::close(dir);
    return ok;
  }

  int root_;
  std::map<std::string, std::string> folders_;  // lower-case entry folder → spelling on disk
};

int ArchiveUnpack(const fs::path& file, const fs::path& dir) {
  CNxArchive archive;
  if (!archive.Open(file.string()) || !archive.IsOpen()) return Fail(file.string() + ": not an archive");

  // Every entry is checked before anything is written. Entries that name
  // the same file (in another letter case or spelling) cannot be told apart
  // by the runtime, which reads the first: the first is kept.
  struct Target {
    size_t entry;
    std::vector<std::string> parts;
  };
  std::vector<Target> targets;
  std::map<std::string, std::string> first_named;  // lower-case relative path → entry name
  for (size_t i = 0; i < archive.Entries().size(); ++i) {
    const std::string& name = archive.Entries()[i].name;
    Target target{i, {}};
    if (!SafeEntryName(name, &target.parts)) {
      return Fail("refusing to unpack: entry name \"" + name + "\" is absolute or leaves the folder; nothing was written");
    }
    auto [it, fresh] = first_named.emplace(AsciiLower(JoinParts(target.parts, target.parts.size())), name);
    if (!fresh) {
      std::fprintf(stderr, "marl-tool: warning: entry \"%s\" names the same file as \"%s\", which the game reads; "
                   "it is left out\n", name.c_str(), it->second.c_str());
      continue;
    }
    targets.push_back(std::move(target));
  }

  std::error_code ec;
  fs::create_directories(dir, ec);
  const int root = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) return Fail(dir.string() + ": cannot be opened as a folder");
  UnpackFolder out(root);
  std::vector<std::string> folders(targets.size());
  std::string error;
  for (size_t i = 0; i < targets.size(); ++i) {
    if (!out.Folder(targets[i].parts, &folders[i], &error) ||
        !out.CheckFile(folders[i], targets[i].parts.back(), &error)) {
      ::close(root);
      return Fail("refusing to unpack: " + error + "; nothing was written");
    }
  }
  for (size_t i = 0; i < targets.size(); ++i) {
    const ArchiveEntry& entry = archive.Entries()[targets[i].entry];
    std::string bytes;
    if (!archive.ReadEntry(entry, bytes)) {
      ::close(root);
      return Fail(entry.name + ": cannot be read");
    }
    if (!out.Write(folders[i], targets[i].parts.back(), bytes, &error)) {
      ::close(root);
      return Fail(error);
    }
  }
  ::close(root);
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
