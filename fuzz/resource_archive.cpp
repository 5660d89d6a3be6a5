// Fuzz target: the archive reader. The input is written to a file (the
// reader works on a file stream), opened as an archive, and every entry is
// looked up by its own name and by its name without extension, then read.

#include <cstdio>
#include <string>

#include "fuzz_scratch.h"
#include "resource/archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const marl::fuzz::ScratchFolder folder;
  const std::string path = folder.path() + "/input.arc";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  if (size != 0) std::fwrite(data, 1, size, f);
  std::fclose(f);

  marl::resource::CNxArchive archive;
  if (archive.Open(path)) {
    std::string bytes;
    for (const auto& entry : archive.Entries()) {
      const auto* found = archive.Find(entry.name);
      if (found != nullptr) archive.ReadEntry(*found, bytes);
      size_t dot = entry.name.rfind('.');
      if (dot != std::string::npos) archive.Find(entry.name.substr(0, dot));
      auto file = archive.OpenEntry(entry);
      if (file) {
        char buffer[64];
        file->Seek(3, marl::resource::NXSEEK_SET);
        file->Read(buffer, sizeof buffer);
      }
    }
  }
  return 0;
}
