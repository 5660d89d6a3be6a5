// A private folder for the fuzz targets that must hand their input to a
// reader as a file: made with mkdtemp in the temporary folder (so no other
// user can place a link at the names written in it) for one input, and
// removed with its contents after it. libFuzzer leaves the process with
// _Exit, which runs no destructors, so nothing longer-lived is kept.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace marl::fuzz {

class ScratchFolder {
 public:
  ScratchFolder() : path_((std::filesystem::temp_directory_path() / "marl-fuzz-XXXXXX").string()) {
    if (mkdtemp(path_.data()) == nullptr) std::abort();
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace marl::fuzz
