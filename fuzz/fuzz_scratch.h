// A private scratch folder for the fuzz targets that must hand their input
// to a reader as a file: made with mkdtemp in the temporary folder on first
// use (so no other user can place a link at the names written in it), and
// removed with its contents when the process exits normally.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace marl::fuzz {

inline const std::string& ScratchFolder() {
  struct Folder {
    std::string path;
    ~Folder() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  };
  static const Folder folder{[] {
    std::string pattern = (std::filesystem::temp_directory_path() / "marl-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
  }()};
  return folder.path;
}

}  // namespace marl::fuzz
