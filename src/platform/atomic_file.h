// Writing a whole file so that readers and crashes see either the old file or
// the new one, never a mixture: the bytes go to a new temporary file beside
// the target, are flushed to the disk, and the temporary file is renamed over
// the target. Saves and the settings file are written this way.
#pragma once

#include <cstddef>
#include <string>

namespace marl::platform {

// Returns 0, or the errno of the step that failed; the temporary file is then
// removed and the target left as it was. A symbolic link at the target is
// replaced by the file, as a rename does.
int WriteFileAtomically(const std::string& path, const void* bytes, size_t size);
inline int WriteFileAtomically(const std::string& path, const std::string& contents) {
  return WriteFileAtomically(path, contents.data(), contents.size());
}

}  // namespace marl::platform
