// The native font record: accepted names, the faces it opens for its size,
// weight, slant and horizontal scale, and how changes reach them.
#include <gtest/gtest.h>

#include <cmath>

#include "text_test_util.h"

namespace marl::graphics::test {
namespace {

TEST(FontRecord, AcceptsListedNamesOnlyAndAtMostTen) {
  CKvFont font(TestFontList().library());
  EXPECT_FALSE(font.AddName("Nope"));
  EXPECT_FALSE(font.AddName("arial"));
  EXPECT_TRUE(font.AddName("Arial"));
  for (int i = 0; i < 12; ++i) font.AddName("Liberation Sans");
  EXPECT_EQ(font.name_count(), CKvFont::kMaxFaces);
  EXPECT_EQ(font.name(0), "Arial");
  font.ClearNames();
  EXPECT_EQ(font.name_count(), 0);
  EXPECT_EQ(font.GetFace(0), nullptr);
  // Without a font list (no game running) nothing is accepted.
  CKvFont none(nullptr);
  EXPECT_FALSE(none.AddName("Arial"));
  EXPECT_EQ(none.GetFace(0), nullptr);
}

TEST(FontRecord, FacesFollowEveryChange) {
  CKvFont font(TestFontList().library());
  font.AddName("Liberation Sans");
  font.SetSize(22);
  font::SizedFace* face = font.GetFace(0);
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->height(), 22);
  EXPECT_EQ(face->style().width, 0);
  const int natural = face->average_width();

  // The width a Windows font of scale 0.8 would ask for.
  font.SetHorizontalScale(0.8);
  face = font.GetFace(0);
  EXPECT_EQ(face->style().width, static_cast<int>(std::trunc(22 * 0.8 * natural / 22)));
  font.SetHorizontalScale(1.0);
  EXPECT_EQ(font.GetFace(0)->style().width, 0);
  font.SetHorizontalScale(0.8);
  EXPECT_EQ(font.GetFace(0)->style().width, static_cast<int>(std::trunc(22 * 0.8 * natural / 22)));

  // A change of size, weight or slant reaches the faces of every scale.
  font.SetSize(30);
  EXPECT_EQ(font.GetFace(0)->height(), 30);
  font.SetHorizontalScale(1.0);
  EXPECT_EQ(font.GetFace(0)->height(), 30);
  EXPECT_EQ(font.GetFace(0)->style().width, 0);
  font.SetWeight(CKvFont::kBoldWeight);
  font.SetHorizontalScale(0.8);
  EXPECT_TRUE(font.GetFace(0)->style().bold);
  EXPECT_EQ(font.GetFace(0)->height(), 30);
  font.SetItalic(true);
  font.SetHorizontalScale(1.0);
  EXPECT_TRUE(font.GetFace(0)->style().italic);
  EXPECT_TRUE(font.GetFace(0)->style().bold);
  // Names too.
  font.ClearNames();
  font.AddName("Noto Sans CJK SC");
  EXPECT_TRUE(font.GetFace(0)->GetGlyph(U'你')->found);
}

TEST(FontRecord, ScaleRoundsTheWidthDownAndZeroMeansNatural) {
  CKvFont font(TestFontList().library());
  font.AddName("Liberation Sans");
  font.SetSize(6);
  const int natural = font.GetFace(0)->average_width();
  ASSERT_GE(natural, 1);
  // A scale that truncates the width to 0 keeps the natural width, as a
  // Windows font of width 0 does.
  font.SetHorizontalScale(0.5 / natural);
  EXPECT_EQ(font.GetFace(0)->style().width, 0);
  const double last_factor = 1.0 - 0.1 - 0.1 - 0.1 - 0.1;  // a hair above 0.6
  font.SetHorizontalScale(last_factor);
  EXPECT_EQ(font.GetFace(0)->style().width, static_cast<int>(std::trunc(6 * last_factor * natural / 6)));
}

}  // namespace
}  // namespace marl::graphics::test
