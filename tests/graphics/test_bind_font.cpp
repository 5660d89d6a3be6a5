// The script class Font: defaults, setters and their checks, copies,
// Font.exist? and the class-level defaults, on the font list of the test
// fonts (Liberation Sans, Noto Sans CJK SC and the aliases they resolve).
#include <gtest/gtest.h>

#include "graphics/bind_font.h"
#include "graphics/kv_font.h"
#include "ruby_env.h"

namespace marl::graphics::test {
namespace {

// Checks the script class Font by running Ruby snippets and comparing their inspect text, or their
// error class and message, with an expected string. The parameterised cases cover several areas:
// the script-level values of a font, the class defaults, the checks on size, the copying of Color
// objects, Font.exist? and dup or initialize_copy. The plain tests then read the engine record
// behind a font through GetFontRecord and FontColor. They check which names survive, the ten-name
// cap, and how size, weight, italic and colour reach that record.
struct Case {
  const char* script;
  const char* expected;  // inspect of the result, or "error: Class: message"
};

// Parameterised over Case, so each script in the list below becomes its own test run.
class FontScript : public ::testing::TestWithParam<Case> {};

TEST_P(FontScript, Gives) {
  // Every case starts from the class defaults.
  Eval("Font.default_name = '黑体'; Font.default_size = 22; Font.default_bold = false;"
       "Font.default_italic = false; Font.default_color = Color.new(255, 255, 255, 255)");
  // The script is streamed on failure so the failing case can be named.
  EXPECT_EQ(Inspect(GetParam().script), GetParam().expected) << GetParam().script;
}

// The cases show that sizes 6 to 96 are accepted and that a rejected size keeps the old one. A
// Float size stays a Float for the script but is truncated in the record. Color objects are copied
// into each font (equal? is false), while default_color keeps the given object, so a later change
// to it reaches every new font.
INSTANTIATE_TEST_SUITE_P(
    Font, FontScript,
    ::testing::Values(
        Case{"Font.new.size", "22"}, Case{"Font.new.bold", "false"}, Case{"Font.new.italic", "false"},
        Case{"Font.new.name == '黑体'", "true"},
        Case{"Font.new.color == Color.new(255, 255, 255, 255)", "true"},
        Case{"Font.new.color.equal?(Font.default_color)", "false"},
        Case{"Font.new('Nope').name", "\"Nope\""}, Case{"Font.new(nil).name", "nil"},
        Case{"Font.new(['Nope', 'Arial']).name", "[\"Nope\", \"Arial\"]"},
        Case{"Font.new('Arial', 30).size", "30"},
        Case{"f = Font.new; f.size = 5", "error: ArgumentError: bad value for size"},
        Case{"f = Font.new; f.size = 97", "error: ArgumentError: bad value for size"},
        Case{"f = Font.new; f.size = 96; f.size = 6; f.size", "6"},
        Case{"f = Font.new; begin; f.size = 97; rescue ArgumentError; end; f.size", "22"},
        Case{"f = Font.new; f.size = 22.9; f.size", "22.9"},
        Case{"f = Font.new; f.size = 'x'", "error: TypeError: no implicit conversion of String into Integer"},
        Case{"Font.new('Arial', 5)", "error: ArgumentError: bad value for size"},
        Case{"f = Font.new; f.bold = 1; f.bold", "true"}, Case{"f = Font.new; f.bold = nil; f.bold", "false"},
        Case{"Font.new.send(:italic=, 'yes')", "true"}, Case{"(Font.new.bold = 1)", "1"},
        Case{"f = Font.new; f.color = 5", "error: TypeError: can't convert Fixnum into Color"},
        Case{"f = Font.new; c = Color.new(1, 2, 3); f.color = c; [f.color.red, f.color.equal?(c)]", "[1.0, false]"},
        Case{"Font.default_bold = 1; [Font.default_bold, Font.new.bold]", "[1, true]"},
        Case{"Font.default_italic = nil; Font.default_italic", "nil"},
        Case{"Font.default_size = 5", "error: ArgumentError: bad value for default_size"},
        Case{"Font.default_size = 40; Font.new.size", "40"},
        Case{"Font.default_name = ['Nope', 'Arial']; Font.new.name", "[\"Nope\", \"Arial\"]"},
        Case{"Font.default_color = 5", "error: TypeError: can't convert Fixnum into Color"},
        Case{"c = Color.new(1, 2, 3); Font.default_color = c; c.red = 9; [Font.default_color.equal?(c), "
             "Font.new.color.red]",
             "[true, 9.0]"},
        Case{"Font.exist?('Arial')", "true"}, Case{"Font.exist?('arial')", "false"},
        Case{"Font.exist?('Liberation Sans')", "true"}, Case{"Font.exist?('黑体')", "true"},
        Case{"Font.exist?('Courier New')", "false"}, Case{"Font.exist?(nil)", "false"},
        Case{"Font.exist?(:Arial)", "true"},
        Case{"f = Font.new('Arial', 30); f.bold = true; g = f.dup; [g.name, g.size, g.bold, g.color == f.color, "
             "g.color.equal?(f.color)]",
             "[\"Arial\", 30, true, true, false]"},
        Case{"Font.new.send(:initialize_copy, Color.new(0, 0, 0))", "error: TypeError: wrong argument class"},
        Case{"f = Font.new; f.send(:initialize_copy, f).equal?(f)", "true"},
        Case{"begin; Font.new.freeze.send(:initialize_copy, Font.new); rescue => e; e.class; end", "FrozenError"}));

// Runs the script and counts the names its font record kept after filtering.
uint32_t NameCount(const std::string& script) { return GetFontRecord(Eval(script))->name_count(); }

// Case matters, because 'arial' is not installed, and 5 and nil become '5' and '' through to_s.
// That leaves Arial and Liberation Sans, so the count is 2.
TEST(Font, KeepsOnlyTheInstalledNamesAndAtMostTen) {
  EXPECT_EQ(NameCount("Font.new('Nope')"), 0u);
  EXPECT_EQ(NameCount("Font.new(['Nope', 'Arial'])"), 1u);
  EXPECT_EQ(GetFontRecord(Eval("Font.new(['Nope', 'Arial'])"))->name(0), "Arial");
  // Eleven copies of Arial give ten, so duplicates are kept and the list is cut at ten.
  EXPECT_EQ(NameCount("Font.new(['Arial'] * 11)"), 10u);
  EXPECT_EQ(NameCount("Font.new(['Arial', 'arial', 'Liberation Sans', 5, nil])"), 2u);
  // Elements become Strings by to_s.
  EXPECT_EQ(NameCount("o = Object.new; def o.to_s; 'Arial'; end; Font.new([o])"), 1u);
  // A name that is not valid UTF-8 is converted (and matches nothing).
  EXPECT_EQ(NameCount("Font.new(\"Ari\\xFFal\")"), 0u);
  // A to_s that raises leaves the font as it was.
  EXPECT_EQ(ErrorOf("o = Object.new; def o.to_s; raise 'no'; end; $f = Font.new('Arial'); $f.name = [o]"),
            "RuntimeError: no");
  // After the failed assignment the record still holds the single name from Font.new('Arial').
  EXPECT_EQ(NameCount("$f"), 1u);
  EXPECT_EQ(Inspect("$f.name"), "\"Arial\"");
}

TEST(Font, SizeAndStyleReachTheRecord) {
  VALUE f = Eval("f = Font.new; f.size = 22.9; f.bold = true; f.italic = true; f");
  CKvFont* rec = GetFontRecord(f);
  EXPECT_EQ(rec->size(), 22);
  EXPECT_EQ(rec->weight(), CKvFont::kBoldWeight);
  EXPECT_TRUE(rec->italic());
  // Default white packs to all-FF bytes.
  EXPECT_EQ(FontColor(f), 0xFFFFFFFFu);
  Eval("$g = Font.new; $g.color.red = 16; $g.color.alpha = 128");
  // Alpha sits in the top byte and red in the next, so alpha 128 and red 16 with green and blue at
  // 255 give 0x80, 0x10, 0xFF and 0xFF.
  EXPECT_EQ(FontColor(Eval("$g")), 0x8010FFFFu);
}

}  // namespace
}  // namespace marl::graphics::test
