// End to end: a generated game draws text into a bitmap (Latin in the face
// it names, Chinese in the default font), writes the bitmap's pixels to a
// file with get_pixel, and reports what it measured. The pixels must equal
// the same drawing done here with a font list of the same fonts; a damaged
// font file in the game's Fonts folder costs one warning and nothing else.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "game_runner.h"
#include "graphics/kv_bitmap.h"
#include "graphics/kv_font.h"
#include "graphics/kv_font_list.h"
#include "graphics/kv_surface.h"

namespace marl::test {
namespace {

const std::string kFontDir = std::string(MARL_SOURCE_DIR) + "/tests/data/fonts";

const char kGame[] = R"rb(
b = Bitmap.new(320, 64)
b.font.name = ['No Such Face', 'Liberation Sans']
b.draw_text(0, 0, 320, 32, 'Marl draws text', 0)
b.font.name = Font.default_name
b.font.color = Color.new(255, 220, 120)
b.draw_text(0, 32, 320, 32, "你好，世界\u3000「黑体」", 1)
words = []
64.times { |y| 320.times { |x| c = b.get_pixel(x, y); words << ((c.alpha.to_i << 24) | (c.red.to_i << 16) | (c.green.to_i << 8) | c.blue.to_i) } }
File.open('text.bin', 'wb') { |f| f.write(words.pack('V*')) }
b.font.name = 'Liberation Sans'
p Font.exist?('Arial'), Font.exist?('arial'), Font.exist?(Font.default_name), b.text_size('Marl draws text').to_s
b.dispose
p b.disposed?
)rb";

// The same drawing, here.
std::vector<uint32_t> Expected() {
  font::LibraryOptions options = graphics::CKvFontList::GameOptions();
  options.extra_dirs = {kFontDir};
  graphics::CKvFontList list(options);
  graphics::CKvFont font(list.library());
  font.AddName("Liberation Sans");
  font.SetSize(22);
  auto surface = graphics::CreateBlankSurface(320, 64);
  surface->SetFont(&font);
  graphics::DrawTextInRect(*surface, 0, 0, 320, 32, u"Marl draws text", 0, 0xFFFFFFFFu);
  font.ClearNames();
  font.AddName("黑体");
  graphics::DrawTextInRect(*surface, 0, 32, 320, 32, u"你好，世界\u3000「黑体」", 1, 0xFFFFDC78u);
  std::vector<uint32_t> pixels;
  for (int y = 0; y < 64; ++y) pixels.insert(pixels.end(), surface->Row32(y), surface->Row32(y) + 320);
  return pixels;
}

TEST(TextEndToEnd, AGameDrawsTextAsTheEngineDoes) {
  GameSpec spec;
  spec.sections = {{0, "Main", kGame}};
  spec.env = {{"MARL_FONT_DIRS", kFontDir}};
  spec.files = {{"Fonts/Broken.ttf", "this is no font"}};
  GameRun run = RunGame(spec);
  EXPECT_EQ(run.result, 0) << run.stderr_text;
  ASSERT_EQ(run.boxes.size(), 2u) << run.stderr_text;
  EXPECT_EQ(run.boxes[0], "true\nfalse\ntrue\n\"(0, 0, 132, 22)\"");
  EXPECT_EQ(run.boxes[1], "true");
  // One warning for the damaged file of the game's Fonts folder.
  size_t warnings = 0;
  for (size_t at = run.stderr_text.find("skipping damaged font file"); at != std::string::npos;
       at = run.stderr_text.find("skipping damaged font file", at + 1)) {
    ++warnings;
  }
  EXPECT_EQ(warnings, 1u) << run.stderr_text;
  EXPECT_NE(run.stderr_text.find("Broken.ttf"), std::string::npos) << run.stderr_text;

  const std::string bytes = ReadFile(run.folder + "/text.bin");
  ASSERT_EQ(bytes.size(), 320u * 64u * 4u);
  std::vector<uint32_t> pixels(320 * 64);
  std::memcpy(pixels.data(), bytes.data(), bytes.size());
  const std::vector<uint32_t> expected = Expected();
  int inked_top = 0, inked_bottom = 0;
  for (size_t i = 0; i < pixels.size(); ++i) {
    if ((pixels[i] >> 24) != 0) ++(i < 320 * 32 ? inked_top : inked_bottom);
  }
  EXPECT_GT(inked_top, 300);
  EXPECT_GT(inked_bottom, 300) << "the default font draws Chinese";
  EXPECT_EQ(pixels, expected);
}

}  // namespace
}  // namespace marl::test
