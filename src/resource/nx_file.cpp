// CNxFile over a stdio stream: opened with POSIX flags so that the create and
// keep-existing bits map exactly, advised as sequential, and given a buffer
// large enough that the archive reader's small reads and short forward seeks
// stay in memory.
#include "resource/nx_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace marl::resource {

namespace {
constexpr size_t kStreamBuffer = 64 * 1024;
}

CNxFile::CNxFile() = default;

CNxFile::CNxFile(const std::string& name, unsigned mode) { Open(name, mode); }

CNxFile::~CNxFile() {
  if (stream_ != nullptr) std::fclose(stream_);
}

bool CNxFile::Open(const std::string& name, unsigned mode) {
  if (IsOpen()) return false;
  int flags = 0;
  const char* stdio_mode = nullptr;
  switch (mode & 0x3) {
    case NXFILE_READ: flags = O_RDONLY; stdio_mode = "rb"; break;
    case NXFILE_WRITE: flags = O_WRONLY; stdio_mode = "wb"; break;
    case NXFILE_READWRITE: flags = O_RDWR; stdio_mode = "r+b"; break;
    default: return false;
  }
  if (mode & NXFILE_CREATE) {
    flags |= O_CREAT;
    if (!(mode & NXFILE_NOTRUNCATE)) flags |= O_TRUNC;
  }
  int fd = ::open(name.c_str(), flags | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  struct stat st;
  // A folder opens fine with O_RDONLY but is no stream to read.
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return false;
  }
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  std::FILE* stream = ::fdopen(fd, stdio_mode);
  if (stream == nullptr) {
    ::close(fd);
    return false;
  }
  std::setvbuf(stream, nullptr, _IOFBF, kStreamBuffer);
  stream_ = stream;
  name_ = name;
  return true;
}

bool CNxFile::Close() {
  if (stream_ == nullptr) return false;
  bool ok = std::fclose(stream_) == 0;
  stream_ = nullptr;
  return ok;
}

size_t CNxFile::Read(void* buffer, size_t count) {
  if (stream_ == nullptr || count == 0) return 0;
  return std::fread(buffer, 1, count, stream_);
}

size_t CNxFile::ReadAt(int64_t offset, void* buffer, size_t count) {
  if (stream_ == nullptr || offset < 0) return 0;
  // Bytes written through the stream must reach the file first.
  std::fflush(stream_);
  int fd = ::fileno(stream_);
  size_t done = 0;
  while (done < count) {
    ssize_t n = ::pread(fd, static_cast<char*>(buffer) + done, count - done, offset + static_cast<int64_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

int64_t CNxFile::Seek(int64_t offset, int origin) {
  if (stream_ == nullptr) return -1;
  int whence = origin == NXSEEK_CUR ? SEEK_CUR : origin == NXSEEK_END ? SEEK_END : SEEK_SET;
  if (origin != NXSEEK_SET && origin != NXSEEK_CUR && origin != NXSEEK_END) return -1;
  if (::fseeko(stream_, offset, whence) != 0) return -1;
  return ::ftello(stream_);
}

int64_t CNxFile::Size() {
  if (stream_ == nullptr) return -1;
  struct stat st;
  // fstat does not disturb the stream; buffered but unwritten bytes of a
  // write stream are flushed first so that they count.
  std::fflush(stream_);
  if (::fstat(::fileno(stream_), &st) != 0) return -1;
  return st.st_size;
}

bool CNxFile::IsOpen() const { return stream_ != nullptr; }

int CNxFile::Descriptor() const { return stream_ ? ::fileno(stream_) : -1; }

int CNxFile::GetName(char* buffer, int capacity) const {
  if (!IsOpen()) return -1;
  int length = static_cast<int>(name_.size());
  if (buffer == nullptr) return length;
  if (capacity <= 0) return 0;
  int copied = length < capacity - 1 ? length : capacity - 1;
  std::memcpy(buffer, name_.data(), copied);
  buffer[copied] = '\0';
  return copied;
}

}  // namespace marl::resource
