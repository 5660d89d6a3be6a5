// Sound file lookup: archive, then resolution on disk.
#include "audio/sound_file.h"

#include <cstdio>
#include <filesystem>

#include "script/archive_access.h"
#include "script/resolve_path.h"

namespace marl::audio {

namespace {

// The archive ignores letter case and accepts either separator, so its
// identities are kept in one spelling.
std::string ArchiveIdentity(const std::string& name) {
  std::string id = "archive:";
  for (char c : name) id += c == '\\' ? '/' : (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  return id;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  bytes->clear();
  uint8_t block[65536];
  size_t n;
  bool ok = true;
  while ((n = std::fread(block, 1, sizeof block, f)) > 0) bytes->insert(bytes->end(), block, block + n);
  if (std::ferror(f)) ok = false;
  std::fclose(f);
  return ok;
}

}  // namespace

bool ReadSoundFile(const std::string& name, SoundFile* file) {
  std::string archived;
  if (script::ReadFromGameArchive(name, archived)) {
    file->identity = ArchiveIdentity(name);
    file->bytes.assign(archived.begin(), archived.end());
    return true;
  }
  const std::string path = script::ResolveResourcePath(name);
  if (!ReadWholeFile(path, &file->bytes)) return false;
  file->identity = path;
  return true;
}

}  // namespace marl::audio
