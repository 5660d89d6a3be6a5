// The atomic file writer.
#include "platform/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace marl::platform {

namespace {

// A name beside the target that no other writer (in this or another
// process) is using: the process id and a counter.
std::string TemporaryNameFor(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  return path + ".marl-tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

int WriteAll(int fd, const char* bytes, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

// After the rename, the folder's entry is made durable too; a folder that
// cannot be opened or synced does not undo the write.
void SyncFolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

int WriteFileAtomically(const std::string& path, const void* bytes, size_t size) {
  const std::string tmp = TemporaryNameFor(path);
  // O_EXCL: never write through something already at the temporary name.
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return errno ? errno : EIO;
  int error = WriteAll(fd, static_cast<const char*>(bytes), size);
  if (!error && ::fsync(fd) != 0) error = errno ? errno : EIO;
  if (::close(fd) != 0 && !error) error = errno ? errno : EIO;
  if (!error && std::rename(tmp.c_str(), path.c_str()) != 0) error = errno ? errno : EIO;
  if (error) {
    ::unlink(tmp.c_str());
    return error;
  }
  SyncFolderOf(path);
  return 0;
}

}  // namespace marl::platform
