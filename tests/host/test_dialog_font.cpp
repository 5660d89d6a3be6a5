// The settings dialog's face: the one the game's font list resolves for
// "宋体", with glyphs for the dialog's Chinese texts.
#include <gtest/gtest.h>

#include "font/font_library.h"
#include "host/dialog_font.h"

namespace marl::host {
namespace {

TEST(DialogFont, IsTheFaceTheFontListResolvesForSong) {
  font::LibraryOptions options;
  options.warn = [](const std::string&) {};
  const auto library = font::FontLibrary::Create(options);
  ASSERT_TRUE(library);
  const std::string family = library->FamilyOf("宋体");
  const auto face = FindDialogFont();
  if (family.empty()) {
    // No CJK face installed: the dialog finds none either.
    EXPECT_FALSE(face);
    return;
  }
  ASSERT_TRUE(face);
  EXPECT_EQ(face->family, family);
  const font::FaceChoice choice = library->Choose("宋体", false, false);
  ASSERT_NE(choice.face, nullptr);
  EXPECT_EQ(face->path, choice.face->path);

  const auto glyphs = RenderDialogGlyphs(*face, 12, {"游戏属性", "OK"});
  ASSERT_TRUE(glyphs);
  EXPECT_EQ(glyphs->glyphs.size(), 6u);
  EXPECT_GT(glyphs->ascent, 0);
}

}  // namespace
}  // namespace marl::host
