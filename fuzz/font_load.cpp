// Fuzz target: a font file in a game's font folder, through the path every
// such file takes: the check with FreeType (damaged files are skipped),
// fontconfig's scan, the family list, and then each family's faces opened
// regular, bold, italic and narrowed at a few cell heights, with characters
// of several scripts rasterised through the glyph cache.
//
// Seeds (fuzz/corpus/font_load): subsets of DejaVu Sans and DejaVu Serif Bold
// (TrueType outlines; Bitstream Vera licence, renamed subsets allowed), the
// Noto Sans CJK SC subset of tests/data/fonts (CFF outlines; SIL OFL 1.1),
// and the X11 misc-fixed bitmap face clR6x6 (public domain); damaged_names.ttf
// is a DejaVu subset the fuzzer damaged, on which fontconfig copies
// overlapping memory: runs under ASan take tests/asan.supp (see there).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "font/font_library.h"
#include "fuzz_scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The input is the only file of its folder.
  const marl::fuzz::ScratchFolder folder;
  const std::string path = folder.path() + "/input.ttf";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  const bool written = std::fwrite(data, 1, size, f) == size;
  if (std::fclose(f) != 0 || !written) return 0;

  marl::font::LibraryOptions options;
  options.system_fonts = false;
  options.extra_dirs = {folder.path()};
  options.glyph_cache_bytes = 1 << 20;
  options.warn = [](const std::string&) {};
  auto library = marl::font::FontLibrary::Create(options);
  if (!library) return 0;
  static const char32_t kChars[] = {U'A', U'g', U' ', U'0', U'\u00E9', U'\u3000', U'\u300C', U'你', U'\uF041', 0};
  int families = 0;
  for (const std::string& name : library->families()) {
    if (++families > 4) break;
    for (const marl::font::FaceStyle style :
         {marl::font::FaceStyle{22, false, false, 0}, marl::font::FaceStyle{6, true, true, 0},
          marl::font::FaceStyle{96, true, false, 3}, marl::font::FaceStyle{13, false, true, 40}}) {
      auto face = library->OpenFace(name, style);
      if (!face) continue;
      for (char32_t c : kChars) {
        const marl::font::Glyph& g = *face->GetGlyph(c);
        // The coverage must be exactly the black box, in 65 levels.
        if (g.coverage.size() != static_cast<size_t>(g.box_width) * static_cast<size_t>(g.box_height)) std::abort();
        for (uint8_t v : g.coverage) {
          if (v > 64) std::abort();
        }
      }
    }
  }
  return 0;
}
