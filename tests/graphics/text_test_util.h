// Shared by the text and bitmap tests of this folder: a font list made of the
// font files kept with the tests (never the machine's own), fonts and
// surfaces on it, and pixel helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/kv_font.h"
#include "graphics/kv_font_list.h"
#include "graphics/kv_surface.h"

namespace marl::graphics::test {

inline std::string TestFontDir() { return std::string(MARL_SOURCE_DIR) + "/tests/data/fonts"; }

inline font::LibraryOptions TestFontOptions() {
  font::LibraryOptions options;
  options.system_fonts = false;
  options.extra_dirs = {TestFontDir()};
  options.warn = [](const std::string& w) { ADD_FAILURE() << "font warning: " << w; };
  return options;
}

// One list for the whole test process, as a game has one.
inline CKvFontList& TestFontList() {
  static CKvFontList list(TestFontOptions());
  return list;
}

inline std::unique_ptr<CKvFont> MakeFont(const std::vector<std::string>& names, int size, bool bold = false,
                                         bool italic = false) {
  auto font = std::make_unique<CKvFont>(TestFontList().library());
  for (const std::string& n : names) font->AddName(n);
  font->SetSize(size);
  font->SetWeight(bold ? CKvFont::kBoldWeight : CKvFont::kRegularWeight);
  font->SetItalic(italic);
  return font;
}

inline std::unique_ptr<CKvSurface> MakeBitmap(int w, int h) {
  auto s = std::make_unique<CKvSurface>();
  EXPECT_TRUE(s->Create(w, h));
  return s;
}

inline uint32_t& Px(CKvSurface& s, int x, int y) { return s.Row32(y)[x]; }

inline std::vector<uint32_t> Pixels(const CKvSurface& s) {
  std::vector<uint32_t> out;
  for (int y = 0; y < s.GetHeight(); ++y) out.insert(out.end(), s.Row32(y), s.Row32(y) + s.GetWidth());
  return out;
}

// The alpha channel as rows of characters (" .:-=+*#%@" by tenths), for
// readable failure messages.
inline std::string AlphaArt(const CKvSurface& s) {
  static const char kShades[] = " .:-=+*#%@";
  std::string art;
  for (int y = 0; y < s.GetHeight(); ++y) {
    for (int x = 0; x < s.GetWidth(); ++x) art += kShades[(s.Row32(y)[x] >> 24) * 9 / 255];
    art += "|\n";
  }
  return art;
}

}  // namespace marl::graphics::test
