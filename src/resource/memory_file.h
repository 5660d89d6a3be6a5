// CKvMemoryFile: a read-only CNxFile over a block of memory that it owns.
// Archive entries reach the image loaders this way without being copied again.
#pragma once

#include <memory>

#include "resource/nx_file.h"

namespace marl::resource {

class CKvMemoryFile : public CNxFile {
 public:
  CKvMemoryFile();
  ~CKvMemoryFile() override;

  // Takes ownership of the block and opens a read stream over its first size
  // bytes. Fails when a stream is already open.
  virtual bool OpenMemory(std::unique_ptr<uint8_t[]> block, size_t size);
  // Copies the bytes into a new block; for tests and small inputs.
  bool OpenMemory(const void* bytes, size_t size);

  // A memory file is opened with OpenMemory only.
  bool Open(const std::string& name, unsigned mode) override;
  bool Close() override;
  size_t Read(void* buffer, size_t count) override;
  size_t ReadAt(int64_t offset, void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, int origin) override;
  int64_t Size() override;
  bool IsOpen() const override;
  int Descriptor() const override { return -1; }

  const uint8_t* Data() const { return block_.get(); }

 private:
  std::unique_ptr<uint8_t[]> block_;
  size_t size_ = 0;
  size_t position_ = 0;
  bool open_ = false;
};

}  // namespace marl::resource
