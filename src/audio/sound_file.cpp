// Sound file lookup: archive, then resolution on disk.
#include "audio/sound_file.h"

#include <filesystem>

#include "resource/memory_file.h"
#include "resource/open_resource.h"

namespace marl::audio {

namespace {

constexpr int64_t kMaxSoundFileBytes = int64_t{1} << 30;

// The archive ignores letter case and accepts either separator, so its
// identities are kept in one spelling.
std::string ArchiveIdentity(const std::string& name) {
  std::string id = "archive:";
  for (char c : name) id += c == '\\' ? '/' : (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  return id;
}

}  // namespace

bool ReadSoundFile(const std::string& name, SoundFile* file) {
  std::unique_ptr<resource::CNxFile> f = resource::OpenNamedResource(name);
  if (!f) return false;
  if (dynamic_cast<resource::CKvMemoryFile*>(f.get())) {
    file->identity = ArchiveIdentity(name);
  } else {
    // A folder opens on Linux, but it is no sound file.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(f->Name(), ec)) return false;
    file->identity = f->Name();
  }
  const int64_t size = f->Size();
  if (size < 0) return false;
  // Nothing that large is a sound a game plays; it is found, and plays
  // nothing, without reading gigabytes first.
  if (size > kMaxSoundFileBytes) {
    file->bytes.clear();
    return true;
  }
  file->bytes.resize(static_cast<size_t>(size));
  if (size > 0 && f->ReadAt(0, file->bytes.data(), file->bytes.size()) != file->bytes.size()) return false;
  return true;
}

}  // namespace marl::audio
