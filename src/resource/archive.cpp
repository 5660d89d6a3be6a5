// The encrypted archive: reading the entry table, finding entries by the
// names scripts use, reading entry data, the process-wide game archive and
// the writer that marl-tool packs archives with.
#include "resource/archive.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "resource/archive_format.h"
#include "resource/resolve_path.h"

namespace marl::resource {

namespace af = archive_format;

namespace {

char FoldCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(const char* a, size_t a_size, const std::string& b) {
  if (a_size != b.size()) return false;
  for (size_t i = 0; i < a_size; ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

// Header bytes of an archive file: from a mapping of the file when the
// system gives one, otherwise by positional reads.
class HeaderView {
 public:
  HeaderView(CNxFile& file, int64_t size) : file_(file), size_(size) {
    int fd = file.Descriptor();
    if (fd < 0 || size <= 0 || static_cast<uint64_t>(size) > SIZE_MAX) return;
    void* map = ::mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (map == MAP_FAILED) return;
    ::madvise(map, static_cast<size_t>(size), MADV_RANDOM);
    map_ = static_cast<const uint8_t*>(map);
  }
  ~HeaderView() {
    if (map_ != nullptr) ::munmap(const_cast<uint8_t*>(map_), static_cast<size_t>(size_));
  }
  HeaderView(const HeaderView&) = delete;
  HeaderView& operator=(const HeaderView&) = delete;

  // Up to count bytes at the position; *bytes points at them (into the
  // mapping, or into buffer). Returns how many there are.
  size_t Fetch(int64_t position, uint8_t* buffer, size_t count, const uint8_t** bytes) {
    if (map_ == nullptr) {
      *bytes = buffer;
      return file_.ReadAt(position, buffer, count);
    }
    if (position < 0 || position >= size_) return 0;
    *bytes = map_ + position;
    return static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(count), size_ - position));
  }

 private:
  CNxFile& file_;
  int64_t size_;
  const uint8_t* map_ = nullptr;
};

}  // namespace

CNxArchive::CNxArchive() = default;
CNxArchive::~CNxArchive() = default;

void CNxArchive::Close() {
  file_.Close();
  entries_.clear();
}

bool CNxArchive::Open(const std::string& file_name) {
  Close();
  if (file_name.empty()) return true;
  if (!file_.Open(file_name, NXFILE_READ)) return false;
  const int64_t file_size = file_.Size();
  uint8_t signature[af::kSignatureSize];
  if (file_size < 0 || file_.ReadAt(0, signature, sizeof signature) != sizeof signature ||
      std::memcmp(signature, af::kSignature, sizeof signature) != 0) {
    file_.Close();
    return false;
  }
  // The headers are read through a read-only mapping advised as random
  // access, so that only the pages holding headers are touched (one page
  // fault serves several small entries, where a read would cost a system
  // call each); without a mapping, each header is one positional read of
  // the longest header there can be. The data between headers is never read.
  constexpr size_t kLongestHeader = 4 + (af::kMaxNameLength - 1) + 4;
  HeaderView view(file_, file_size);
  int64_t position = af::kSignatureSize;
  uint32_t key = af::kSeed;
  std::vector<ArchiveEntry> entries;
  uint8_t buffer[kLongestHeader];
  for (;;) {
    const uint8_t* header = buffer;
    size_t got = view.Fetch(position, buffer, sizeof buffer, &header);
    if (got < 4) break;
    uint32_t name_length = af::LoadLE32(header) ^ key;
    key = af::Step(key);
    if (name_length >= af::kMaxNameLength) {
      file_.Close();
      return false;
    }
    if (got < 4 + size_t{name_length}) break;
    char name[af::kMaxNameLength];
    for (uint32_t i = 0; i < name_length; ++i) {
      name[i] = static_cast<char>(header[4 + i] ^ static_cast<uint8_t>(key));
      key = af::Step(key);
    }
    if (got < 4 + size_t{name_length} + 4) break;
    uint32_t data_size = af::LoadLE32(header + 4 + name_length) ^ key;
    key = af::Step(key);
    position += 4 + name_length + 4;
    // An entry whose data runs past the end of the file is not whole: the
    // table ends before it, so that reading an entry never asks for bytes the
    // file does not have.
    if (static_cast<int64_t>(data_size) > file_size - position) break;
    ArchiveEntry entry;
    entry.name.assign(name, name_length);
    entry.position = position;
    entry.size = data_size;
    entry.key = key;
    entries.push_back(std::move(entry));
    position += data_size;
  }
  entries_ = std::move(entries);
  return true;
}

const ArchiveEntry* CNxArchive::Find(const std::string& name) const {
  if (name.size() >= af::kMaxNameLength) return nullptr;
  std::string wanted = name;
  for (char& c : wanted) {
    if (c == '/') c = '\\';
  }
  for (const ArchiveEntry& entry : entries_) {
    if (EqualNoCase(entry.name.data(), entry.name.size(), wanted)) return &entry;
  }
  for (const ArchiveEntry& entry : entries_) {
    size_t dot = entry.name.rfind('.');
    size_t stem = dot == std::string::npos ? entry.name.size() : dot;
    if (EqualNoCase(entry.name.data(), stem, wanted)) return &entry;
  }
  return nullptr;
}

std::unique_ptr<uint8_t[]> CNxArchive::ReadBlock(const ArchiveEntry& entry) {
  if (!file_.IsOpen()) return nullptr;
  // Three spare zero bytes make the last word whole for unscrambling.
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[size_t{entry.size} + 3]());
  if (block == nullptr) return nullptr;
  if (file_.ReadAt(entry.position, block.get(), entry.size) != entry.size) return nullptr;
  af::ScrambleData(block.get(), entry.size, entry.key);
  return block;
}

bool CNxArchive::ReadEntry(const ArchiveEntry& entry, std::string& bytes) {
  std::unique_ptr<uint8_t[]> block = ReadBlock(entry);
  if (block == nullptr) return false;
  bytes.assign(reinterpret_cast<const char*>(block.get()), entry.size);
  return true;
}

std::unique_ptr<CKvMemoryFile> CNxArchive::OpenEntry(const ArchiveEntry& entry) {
  std::unique_ptr<uint8_t[]> block = ReadBlock(entry);
  if (block == nullptr) return nullptr;
  auto file = std::make_unique<CKvMemoryFile>();
  if (!file->OpenMemory(std::move(block), entry.size)) return nullptr;
  return file;
}

// ---------------------------------------------------------------------------
// The process-wide game archive.

CNxArchive& GameArchive() {
  static CNxArchive archive;
  return archive;
}

// The game names its archive (in Game.ini) in any letter case, like every
// other file of the game.
bool OpenGameArchive(const std::string& name) {
  return GameArchive().Open(name.empty() ? name : ResolveExistingPath(name));
}

void CloseGameArchive() { GameArchive().Close(); }

bool HasGameArchive() { return GameArchive().IsOpen(); }

bool ReadGameArchiveEntry(const std::string& name, std::string& bytes) {
  const ArchiveEntry* entry = GameArchive().Find(name);
  return entry != nullptr && GameArchive().ReadEntry(*entry, bytes);
}

std::unique_ptr<CKvMemoryFile> OpenGameArchiveFile(const std::string& name) {
  const ArchiveEntry* entry = GameArchive().Find(name);
  if (entry == nullptr) return nullptr;
  return GameArchive().OpenEntry(*entry);
}

// ---------------------------------------------------------------------------
// Writer.

ArchiveWriter::ArchiveWriter() = default;

ArchiveWriter::~ArchiveWriter() {
  if (file_ != nullptr) std::fclose(file_);
}

bool ArchiveWriter::Create(const std::string& file_name) {
  if (file_ != nullptr) std::fclose(file_);
  memory_ = nullptr;
  file_ = std::fopen(file_name.c_str(), "wb");
  failed_ = file_ == nullptr;
  key_ = af::kSeed;
  return Write(af::kSignature, af::kSignatureSize);
}

void ArchiveWriter::CreateInMemory(std::string* out) {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  memory_ = out;
  failed_ = false;
  key_ = af::kSeed;
  Write(af::kSignature, af::kSignatureSize);
}

bool ArchiveWriter::Write(const void* bytes, size_t size) {
  if (failed_) return false;
  if (memory_ != nullptr) {
    memory_->append(static_cast<const char*>(bytes), size);
    return true;
  }
  if (file_ == nullptr || std::fwrite(bytes, 1, size, file_) != size) failed_ = true;
  return !failed_;
}

bool ArchiveWriter::Add(const std::string& name, const void* data, size_t size) {
  if (failed_ || name.size() >= af::kMaxNameLength || size > UINT32_MAX) return false;
  uint8_t word[4];
  af::StoreLE32(word, static_cast<uint32_t>(name.size()) ^ key_);
  key_ = af::Step(key_);
  std::string scrambled = name;
  for (char& c : scrambled) {
    c = static_cast<char>(c ^ static_cast<uint8_t>(key_));
    key_ = af::Step(key_);
  }
  if (!Write(word, 4) || !Write(scrambled.data(), scrambled.size())) return false;
  af::StoreLE32(word, static_cast<uint32_t>(size) ^ key_);
  key_ = af::Step(key_);
  if (!Write(word, 4)) return false;
  // Scramble in slices so that a large file needs no second full copy.
  const auto* in = static_cast<const uint8_t*>(data);
  uint32_t key = key_;
  constexpr size_t kSlice = 64 * 1024;  // a multiple of 4: words never straddle slices
  std::unique_ptr<uint8_t[]> slice(new uint8_t[kSlice]);
  for (size_t done = 0; done < size; done += kSlice) {
    size_t n = size - done < kSlice ? size - done : kSlice;
    std::memcpy(slice.get(), in + done, n);
    af::ScrambleData(slice.get(), n, key);
    for (size_t w = 0; w < (n + 3) / 4; ++w) key = af::Step(key);
    if (!Write(slice.get(), n)) return false;
  }
  return true;
}

bool ArchiveWriter::Finish() {
  bool ok = !failed_;
  if (file_ != nullptr) {
    if (std::fclose(file_) != 0) ok = false;
    file_ = nullptr;
  }
  memory_ = nullptr;
  return ok;
}

}  // namespace marl::resource
