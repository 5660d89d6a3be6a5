// CNxFile: the buffered file stream through which the runtime reads image and
// archive data, and CKvMemoryFile (memory_file.h) offers the same operations
// over a block of memory. Loaders only see this interface, so an image can come
// from a disk file or from an archive entry alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace marl::resource {

// Open mode bits. Bits 0-1: access; bits 4-5: sharing (kept for callers that
// pass them, not enforced on Linux); bit 2: create; bit 3 with bit 2: open an
// existing file instead of truncating it.
enum NxFileMode : unsigned {
  NXFILE_READ = 0x1,
  NXFILE_WRITE = 0x2,
  NXFILE_READWRITE = 0x3,
  NXFILE_CREATE = 0x4,
  NXFILE_NOTRUNCATE = 0x8,
  NXFILE_SHARE_NONE = 0x10,
  NXFILE_SHARE_READ = 0x20,
};

enum NxSeekOrigin : int { NXSEEK_SET = 0, NXSEEK_CUR = 1, NXSEEK_END = 2 };

class CNxFile {
 public:
  CNxFile();
  // Opens at once; IsOpen() tells whether that worked.
  CNxFile(const std::string& name, unsigned mode);
  virtual ~CNxFile();

  CNxFile(const CNxFile&) = delete;
  CNxFile& operator=(const CNxFile&) = delete;

  // Fails when a stream is already open or the mode's access bits are not 1, 2 or 3.
  virtual bool Open(const std::string& name, unsigned mode);
  virtual bool Close();
  // Returns the number of bytes read; 0 at the end or on error.
  virtual size_t Read(void* buffer, size_t count);
  // Reads at an absolute position without using or moving the stream
  // position; the number of bytes read. The archive reads its headers and
  // entries this way, so that seeking never refills the stream's buffer.
  virtual size_t ReadAt(int64_t offset, void* buffer, size_t count);
  // Returns the new position, or -1.
  virtual int64_t Seek(int64_t offset, int origin);
  // Total size in bytes (the position is unchanged), or -1 when not open.
  virtual int64_t Size();
  virtual bool IsOpen() const;

  // Copies the name with its terminating zero, cut so that both fit in the
  // capacity, and returns the bytes copied (without the zero); with no buffer
  // returns the name's length; -1 when no stream is open.
  int GetName(char* buffer, int capacity) const;
  // The name kept for messages ("MemoryFile" for memory streams).
  const std::string& Name() const { return name_; }
  // The system's descriptor of a file stream; -1 when none (memory streams).
  virtual int Descriptor() const;

 protected:
  std::string name_;

 private:
  std::FILE* stream_ = nullptr;
};

}  // namespace marl::resource
