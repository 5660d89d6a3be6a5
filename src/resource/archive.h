// The encrypted game archive: its entry table, the lookup rules by which
// scripts name entries, and reading an entry as bytes or as a memory file.
//
// CNxArchive is one opened archive; the runtime keeps one process-wide game
// archive (the functions at the end), opened once by the script runner and
// searched by load_data, Bitmap.new and Graphics.transition before they fall
// back to ordinary files. Opening reads only the entry headers and seeks over
// the data; an entry's data is read when asked for.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "resource/memory_file.h"
#include "resource/nx_file.h"

namespace marl::resource {

struct ArchiveEntry {
  std::string name;       // plain name, backslash-separated as stored
  int64_t position = 0;   // absolute file position of the data
  uint32_t size = 0;      // data size in bytes
  uint32_t key = 0;       // the data key
};

class CNxArchive {
 public:
  CNxArchive();
  ~CNxArchive();

  // Reads the signature and every entry header. An empty name opens nothing
  // and succeeds with an empty table. Fails (and leaves the table empty) when
  // the file cannot be opened, the signature or version differs, or a name
  // length is 260 or more. A table cut short ends at the last whole entry,
  // an entry being whole only when its data lies inside the file.
  bool Open(const std::string& file_name);
  void Close();

  // Two passes, both without regard to ASCII letter case and with forward
  // slashes taken as backslashes: first the entry named exactly so, then the
  // first entry whose name without its extension (from its last dot) equals
  // the name. Names of 260 bytes or more are never found.
  const ArchiveEntry* Find(const std::string& name) const;

  // Reads and unscrambles an entry's data. Fails when the archive file no
  // longer yields all of its bytes.
  bool ReadEntry(const ArchiveEntry& entry, std::string& bytes);
  // The entry's data as a memory file positioned at 0 that owns it.
  std::unique_ptr<CKvMemoryFile> OpenEntry(const ArchiveEntry& entry);

  const std::vector<ArchiveEntry>& Entries() const { return entries_; }
  // Whether an archive file is open (an empty name opens none).
  bool IsOpen() const { return file_.IsOpen(); }

 private:
  // Reads size bytes at the entry's position into a block with three spare
  // zero bytes and unscrambles it.
  std::unique_ptr<uint8_t[]> ReadBlock(const ArchiveEntry& entry);

  CNxFile file_;
  std::vector<ArchiveEntry> entries_;
};

// The process-wide game archive. An empty name means a game without an
// archive: it succeeds and every lookup misses. The name is matched without
// regard to letter case and with either separator. Opening again replaces
// the previous archive.
bool OpenGameArchive(const std::string& name);
void CloseGameArchive();
// Whether a game archive with a file behind it is open (false for none).
bool HasGameArchive();
// Looks the name up (exact name, then without extension) and reads it.
bool ReadGameArchiveEntry(const std::string& name, std::string& bytes);
// Looks the name up and returns the entry as a memory file, or null.
std::unique_ptr<CKvMemoryFile> OpenGameArchiveFile(const std::string& name);
// The game archive itself (never null), for tools and tests.
CNxArchive& GameArchive();

// Writes an archive entry by entry, to a file or into memory, with the same
// key stream the reader uses.
class ArchiveWriter {
 public:
  ArchiveWriter();
  ~ArchiveWriter();
  ArchiveWriter(const ArchiveWriter&) = delete;
  ArchiveWriter& operator=(const ArchiveWriter&) = delete;

  // Starts a new archive file (replacing an existing one) and writes the signature.
  bool Create(const std::string& file_name);
  // Starts an archive in memory, appended to *out.
  void CreateInMemory(std::string* out);
  // Fails for names of 260 bytes or more and data of 4 GiB or more.
  bool Add(const std::string& name, const void* data, size_t size);
  // Flushes and closes the file; false when any write failed.
  bool Finish();

 private:
  bool Write(const void* bytes, size_t size);

  std::FILE* file_ = nullptr;
  std::string* memory_ = nullptr;
  uint32_t key_ = 0;
  bool failed_ = false;
};

}  // namespace marl::resource
