// Shared by the font tests: the font files kept with the tests, and a font
// library made of them alone (no installed faces), so that results do not
// depend on the machine.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "font/font_library.h"

namespace marl::test {

inline std::string TestFontDir() { return std::string(MARL_SOURCE_DIR) + "/tests/data/fonts"; }
inline std::string TestFontPath(const std::string& name) { return TestFontDir() + "/" + name; }

// A library of the test fonts only; warnings are collected in *warnings
// (or dropped).
inline std::shared_ptr<font::FontLibrary> TestFontLibrary(std::vector<std::string>* warnings = nullptr,
                                                          std::vector<std::string> dirs = {TestFontDir()}) {
  font::LibraryOptions options;
  options.system_fonts = false;
  options.extra_dirs = std::move(dirs);
  options.warn = [warnings](const std::string& w) {
    if (warnings != nullptr) warnings->push_back(w);
  };
  return font::FontLibrary::Create(options);
}

}  // namespace marl::test
