// CKvMemoryFile: the stream operations of CNxFile over an owned memory block.
#include "resource/memory_file.h"

#include <cstring>

namespace marl::resource {

// Sets the inherited name_, so Name() reports "MemoryFile" for every memory stream.
CKvMemoryFile::CKvMemoryFile() { name_ = "MemoryFile"; }

CKvMemoryFile::~CKvMemoryFile() = default;

bool CKvMemoryFile::OpenMemory(std::unique_ptr<uint8_t[]> block, size_t size) {
  if (open_) return false;
  // A null block is taken only with size 0, the one case in which no read touches it; on failure
  // the stream stays closed.
  if (block == nullptr && size != 0) return false;
  block_ = std::move(block);
  size_ = size;
  position_ = 0;
  open_ = true;
  return true;
}

bool CKvMemoryFile::OpenMemory(const void* bytes, size_t size) {
  if (open_) return false;
  // An empty input still gets a one-byte block, so block_ is not null, and the copy is skipped, so
  // bytes need not point anywhere.
  auto block = std::make_unique<uint8_t[]>(size == 0 ? 1 : size);
  if (size != 0) std::memcpy(block.get(), bytes, size);
  return OpenMemory(std::move(block), size);
}

bool CKvMemoryFile::Open(const std::string&, unsigned) { return false; }

bool CKvMemoryFile::Close() {
  if (!open_) return false;
  block_.reset();
  size_ = position_ = 0;
  open_ = false;
  return true;
}

size_t CKvMemoryFile::Read(void* buffer, size_t count) {
  // Seek may leave position_ at or past size_; such reads, like zero-byte reads or reads on a
  // closed stream, return 0.
  if (!open_ || count == 0 || position_ >= size_) return 0;
  // Clamps to what remains: with size 10, position 7 and count 5, n is 3 and position becomes 10.
  size_t n = size_ - position_ < count ? size_ - position_ : count;
  std::memcpy(buffer, block_.get() + position_, n);
  position_ += n;
  return n;
}

size_t CKvMemoryFile::ReadAt(int64_t offset, void* buffer, size_t count) {
  // Unlike Read, never moves position_; a negative offset or one at or past the end reads nothing.
  if (!open_ || count == 0 || offset < 0 || static_cast<uint64_t>(offset) >= size_) return 0;
  size_t start = static_cast<size_t>(offset);
  size_t n = size_ - start < count ? size_ - start : count;
  std::memcpy(buffer, block_.get() + start, n);
  return n;
}

int64_t CKvMemoryFile::Seek(int64_t offset, int origin) {
  if (!open_) return -1;
  int64_t base;
  switch (origin) {
    case NXSEEK_SET: base = 0; break;
    case NXSEEK_CUR: base = static_cast<int64_t>(position_); break;
    case NXSEEK_END: base = static_cast<int64_t>(size_); break;
    default: return -1;
  }
  // Like a file, a memory stream may be positioned past its end (reads then
  // return 0), but never before its start.
  if (offset < 0 && -offset > base) return -1;
  // Rejects a forward offset whose sum with base would overflow int64_t; with size 10, NXSEEK_END
  // and +5 gives 15.
  if (offset > 0 && offset > INT64_MAX - base) return -1;
  position_ = static_cast<size_t>(base + offset);
  return static_cast<int64_t>(position_);
}

int64_t CKvMemoryFile::Size() { return open_ ? static_cast<int64_t>(size_) : -1; }

bool CKvMemoryFile::IsOpen() const { return open_; }

}  // namespace marl::resource
