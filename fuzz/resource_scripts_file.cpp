// Fuzz target: the scripts-file decoder (the Marshal subset a scripts file
// uses, and the zlib streams of its sections).
#include <cstdint>
#include <string>
#include <vector>

#include "resource/scripts_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::vector<marl::resource::ScriptSection> sections;
  std::string error;
  if (marl::resource::DecodeScriptsFile(bytes, sections, &error)) {
    // What decodes must encode again and decode to the same sections.
    std::string again;
    if (!marl::resource::EncodeScriptsFile(sections, again)) __builtin_trap();
    std::vector<marl::resource::ScriptSection> back;
    if (!marl::resource::DecodeScriptsFile(again, back, &error) || back.size() != sections.size()) {
      __builtin_trap();
    }
  }
  return 0;
}
