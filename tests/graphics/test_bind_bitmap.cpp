// The script class Bitmap: creation and its fallbacks, loading pictures,
// copies, pixels, fills, block transfers, hue, the font and text, argument
// checks with their texts, disposal (also while shown), the change notice,
// the live-object list and the reset disposal.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include "engine/nx_sprite.h"
#include "graphics/bind_bitmap.h"
#include "graphics/kv_bitmap.h"
#include "graphics/live_objects.h"
#include "resource/archive.h"
#include "ruby_env.h"
#include "text_test_util.h"

namespace marl::graphics::test {
namespace {

// One script and the exact text Inspect must give for it.
struct Case {
  const char* script;
  const char* expected;  // inspect of the result, or "error: Class: message"
};

class BitmapScript : public ::testing::TestWithParam<Case> {};

// The script is appended to the failure message so a failing parameter shows its Ruby text, not
// just an index.
TEST_P(BitmapScript, Gives) { EXPECT_EQ(Inspect(GetParam().script), GetParam().expected) << GetParam().script; }

// As the cases show: a zero width, a negative width, or a side above 16384 falls back to 32 × 32,
// while a negative height of -4 gives 4. Sizes that do not fit a C int raise RangeError, floats
// are truncated (7.9 → 7), and a lone integer is taken as a file name.
INSTANTIATE_TEST_SUITE_P(
    Creation, BitmapScript,
    ::testing::Values(
        Case{"b = Bitmap.new(0, 10); [b.width, b.height]", "[32, 32]"},
        Case{"b = Bitmap.new(10, -4); [b.width, b.height]", "[10, 4]"},
        Case{"b = Bitmap.new(-3, 3); [b.width, b.height]", "[32, 32]"},
        Case{"b = Bitmap.new(16384, 2); [b.width, b.height]", "[16384, 2]"},
        Case{"b = Bitmap.new(16384, 16385); [b.width, b.height]", "[32, 32]"},
        Case{"b = Bitmap.new(2**31 - 1, 2**31 - 1); [b.width, b.height]", "[32, 32]"},
        Case{"Bitmap.new(2**31, 1)", "error: RangeError: integer 2147483648 too big to convert to `int'"},
        Case{"Bitmap.new(7.9, 3.2).rect.to_s", "\"(0, 0, 7, 3)\""},
        Case{"Bitmap.new", "error: ArgumentError: wrong number of arguments (given 0, expected 1..2)"},
        Case{"Bitmap.new(1, 2, 3)", "error: ArgumentError: wrong number of arguments (given 3, expected 1..2)"},
        Case{"Bitmap.new(5)", "error: TypeError: can't convert Fixnum into String"},
        Case{"Bitmap.new('Graphics/NoSuchPicture')", "error: Errno::ENOENT: No such file or directory - Graphics/NoSuchPicture"},
        Case{"Bitmap.new(8, 8).font.class", "Font"},
        Case{"b = Bitmap.new(8, 8); b.font.size", "22"}));

// Reading outside the bitmap gives transparent black. An off-bitmap set_pixel returns nil, yet a
// non-Color argument raises even at x = 99. set_pixel returns its Color argument. Stored
// components are clamped and truncated (300 → 255, 10.7 → 10, 128.5 → 128). Hue turns keep alpha,
// leave grey alone, give the same result for -240, 120 and 480, and lose one step at 360 (255 →
// 254).
INSTANTIATE_TEST_SUITE_P(
    Pixels, BitmapScript,
    ::testing::Values(
        Case{"Bitmap.new(8, 8).get_pixel(0, 0).to_s", "\"(0.000000, 0.000000, 0.000000, 0.000000)\""},
        Case{"Bitmap.new(8, 8).get_pixel(8, 0).to_s", "\"(0.000000, 0.000000, 0.000000, 0.000000)\""},
        Case{"Bitmap.new(8, 8).set_pixel(-1, 0, Color.new(1, 2, 3))", "nil"},
        Case{"Bitmap.new(8, 8).set_pixel(0, 0, 5)", "error: TypeError: can't convert Fixnum into Color"},
        Case{"Bitmap.new(8, 8).set_pixel(99, 0, 5)", "error: TypeError: can't convert Fixnum into Color"},
        Case{"Bitmap.new(8, 8).set_pixel('x', 0, Color.new(1, 2, 3))",
             "error: TypeError: no implicit conversion of String into Integer"},
        Case{"b = Bitmap.new(8, 8); c = Color.new(300, 0, 10.7, 128.5); b.set_pixel(0, 0, c).equal?(c)", "true"},
        Case{"b = Bitmap.new(8, 8); b.set_pixel(0, 0, Color.new(300, 0, 10.7, 128.5)); b.get_pixel(0, 0).to_s",
             "\"(255.000000, 0.000000, 10.000000, 128.000000)\""},
        Case{"b = Bitmap.new(4, 4); b.fill_rect(1, 1, 2, 2, Color.new(10, 20, 30, 40)); "
             "[b.get_pixel(1, 1).to_s, b.get_pixel(3, 3).to_s]",
             "[\"(10.000000, 20.000000, 30.000000, 40.000000)\", \"(0.000000, 0.000000, 0.000000, 0.000000)\"]"},
        Case{"b = Bitmap.new(4, 4); b.fill_rect(b.rect, Color.new(10, 20, 30, 40)); b.clear; b.get_pixel(2, 2).alpha",
             "0.0"},
        Case{"Bitmap.new(4, 4).fill_rect(Rect.new(0, 0, 2, 2), Color.new(0, 0, 0), 1)",
             "error: ArgumentError: wrong # of arguments (2 for 3)"},
        Case{"Bitmap.new(4, 4).fill_rect(0, 0, 2, 2)", "error: ArgumentError: wrong # of arguments (5 for 4)"},
        Case{"Bitmap.new(4, 4).fill_rect", "error: ArgumentError: wrong # of arguments (5 for 0)"},
        Case{"Bitmap.new(4, 4).fill_rect(Rect.new(0, 0, 2, 2), 5)", "error: TypeError: can't convert Fixnum into Color"},
        Case{"Bitmap.new(4, 4).fill_rect(0, 0, 2, 2, Tone.new(0, 0, 0))",
             "error: TypeError: can't convert Tone into Color"},
        Case{"b = Bitmap.new(1, 1); b.set_pixel(0, 0, Color.new(255, 0, 0)); b.hue_change(360); b.get_pixel(0, 0).to_s",
             "\"(254.000000, 0.000000, 0.000000, 255.000000)\""},
        Case{"b = Bitmap.new(1, 1); b.set_pixel(0, 0, Color.new(255, 0, 0, 77)); b.hue_change(120); "
             "b.get_pixel(0, 0).to_s",
             "\"(0.000000, 254.000000, 0.000000, 77.000000)\""},
        Case{"[-240, 120, 480].map { |h| b = Bitmap.new(1, 1); b.set_pixel(0, 0, Color.new(255, 0, 0)); "
             "b.hue_change(h); b.get_pixel(0, 0).to_s }.uniq.size",
             "1"},
        Case{"b = Bitmap.new(1, 1); b.set_pixel(0, 0, Color.new(128, 128, 128)); b.hue_change(77); "
             "b.get_pixel(0, 0).to_s",
             "\"(128.000000, 128.000000, 128.000000, 255.000000)\""},
        Case{"b = Bitmap.new(1, 1); b.set_pixel(0, 0, Color.new(255, 0, 0)); b.hue_change(0); b.get_pixel(0, 0).red",
             "255.0"},
        Case{"Bitmap.new(1, 1).hue_change(nil)", "error: TypeError: no implicit conversion from nil to integer"}));

// blt copies the source alpha onto a transparent destination, and opacities 0 and 300 both draw
// nothing. A bitmap may blt onto itself. Disposed sources raise MarlError, and extreme coordinates
// and rectangles return nil without failing. The argument-count texts are expected word for word.
INSTANTIATE_TEST_SUITE_P(
    Blt, BitmapScript,
    ::testing::Values(
        Case{"s = Bitmap.new(2, 2); s.fill_rect(s.rect, Color.new(255, 0, 0, 128)); d = Bitmap.new(4, 4); "
             "d.blt(1, 1, s, s.rect); [d.get_pixel(1, 1).to_s, d.get_pixel(0, 0).alpha]",
             "[\"(255.000000, 0.000000, 0.000000, 128.000000)\", 0.0]"},
        Case{"s = Bitmap.new(2, 2); s.fill_rect(s.rect, Color.new(255, 0, 0)); d = Bitmap.new(4, 4); "
             "d.blt(0, 0, s, s.rect, 0); d.get_pixel(0, 0).alpha",
             "0.0"},
        Case{"s = Bitmap.new(2, 2); s.fill_rect(s.rect, Color.new(255, 0, 0)); d = Bitmap.new(4, 4); "
             "d.blt(0, 0, s, s.rect, 300); d.get_pixel(0, 0).alpha",
             "0.0"},
        Case{"s = Bitmap.new(2, 2); s.fill_rect(s.rect, Color.new(0, 0, 255)); d = Bitmap.new(4, 4); "
             "d.stretch_blt(d.rect, s, s.rect); d.get_pixel(3, 3).to_s",
             "\"(0.000000, 0.000000, 255.000000, 255.000000)\""},
        Case{"d = Bitmap.new(4, 4); d.blt(0, 0, d, d.rect)", "nil"},
        Case{"d = Bitmap.new(4, 4); d.blt(0, 0, d)", "error: ArgumentError: wrong # of arguments (4 for 3)"},
        Case{"d = Bitmap.new(4, 4); d.blt(0, 0, d, d.rect, 255, 1)",
             "error: ArgumentError: wrong # of arguments (5 for 6)"},
        Case{"d = Bitmap.new(4, 4); d.blt(0, 0, 5, d.rect)", "error: TypeError: can't convert Fixnum into Bitmap"},
        Case{"d = Bitmap.new(4, 4); d.blt(0, 0, d, 5)", "error: TypeError: can't convert Fixnum into Rect"},
        Case{"d = Bitmap.new(4, 4); d.stretch_blt(d.rect, d)", "error: ArgumentError: wrong # of arguments (3 for 2)"},
        Case{"d = Bitmap.new(4, 4); d.stretch_blt(d.rect, d, d.rect, 1, 2)",
             "error: ArgumentError: wrong # of arguments (4 for 5)"},
        Case{"d = Bitmap.new(4, 4); d.stretch_blt(5, d, d.rect)", "error: TypeError: can't convert Fixnum into Rect"},
        Case{"d = Bitmap.new(4, 4); s = Bitmap.new(2, 2); s.dispose; d.blt(0, 0, s, Rect.new(0, 0, 2, 2))",
             "error: MarlError: disposed bitmap"},
        Case{"d = Bitmap.new(4, 4); s = Bitmap.new(2, 2); s.dispose; d.stretch_blt(d.rect, s, Rect.new(0, 0, 2, 2))",
             "error: MarlError: disposed bitmap"},
        Case{"d = Bitmap.new(4, 4); d.blt(2**31 - 1, -2**31, d, Rect.new(-2**31, 0, 2**31 - 1, 2**31 - 1))", "nil"}));

// Empty text draws nothing and returns nil, and non-String text raises TypeError. text_size takes
// its height from the font size; a font name that cannot be found gives a zero rectangle. Very
// long text and a width of 2**31 - 1 are still handled: the last case checks that ink lands at
// (20, 60).
INSTANTIATE_TEST_SUITE_P(
    Text, BitmapScript,
    ::testing::Values(
        Case{"Bitmap.new(100, 32).draw_text(0, 0, 100, 32, '')", "nil"},
        Case{"Bitmap.new(100, 32).draw_text(0, 0, 100, 32, 5)", "error: TypeError: can't convert Fixnum into String"},
        Case{"Bitmap.new(100, 32).draw_text(0, 0, 100, 32, :sym)", "error: TypeError: can't convert Symbol into String"},
        Case{"Bitmap.new(100, 32).draw_text(0, 0, 100, 32)", "error: ArgumentError: wrong # of arguments (5 for 4)"},
        Case{"Bitmap.new(100, 32).draw_text(0, 0, 100, 32, 'a', 0, 1)",
             "error: ArgumentError: wrong # of arguments (6 for 7)"},
        Case{"Bitmap.new(100, 32).draw_text(Rect.new(0, 0, 9, 9))", "error: ArgumentError: wrong # of arguments (2 for 1)"},
        Case{"Bitmap.new(100, 32).draw_text(Rect.new(0, 0, 9, 9), 'a', 1, 2)",
             "error: ArgumentError: wrong # of arguments (3 for 4)"},
        Case{"Bitmap.new(100, 32).draw_text(Rect.new(0, 0, 9, 9), 'a', 'x')",
             "error: TypeError: no implicit conversion of String into Integer"},
        Case{"Bitmap.new(100, 32).draw_text", "error: ArgumentError: wrong # of arguments (5 for 0)"},
        Case{"Bitmap.new(8, 8).text_size('').to_s", "\"(0, 0, 0, 0)\""},
        Case{"Bitmap.new(8, 8).text_size(5)", "error: TypeError: can't convert Fixnum into String"},
        Case{"b = Bitmap.new(8, 8); b.font.name = 'Arial'; b.text_size('A').to_s", "\"(0, 0, 13, 22)\""},
        Case{"b = Bitmap.new(8, 8); b.font.name = 'Nope'; b.text_size('A').to_s", "\"(0, 0, 0, 0)\""},
        Case{"b = Bitmap.new(8, 8); b.font.size = 30; b.text_size('你').height", "30"},
        Case{"b = Bitmap.new(8, 8); b.font.name = 'Arial'; b.font.size = 40; b.text_size('A').height", "40"},
        // Text that is not valid UTF-8 is converted with replacements, never refused.
        Case{"b = Bitmap.new(100, 32); b.font.name = 'Arial'; b.draw_text(0, 0, 100, 32, \"\\xFF\\xFEab\\xC3\")",
             "nil"},
        Case{"b = Bitmap.new(100, 32); b.font.name = 'Arial'; b.text_size(\"\\xFF\\xFEab\") == b.text_size('ab')",
             "true"},
        Case{"b = Bitmap.new(100, 32); b.draw_text(0, 0, 100, 32, 'x' * 100_000); b.text_size('x' * 100_000).width",
             "0"},
        Case{"b = Bitmap.new(640, 480); b.font.name = 'Arial'; b.font.size = 96; "
             "b.draw_text(0, 0, 2**31 - 1, 96, 'W' * 5000); b.get_pixel(20, 60).alpha > 0",
             "true"}));

// dispose may be called again and returns nil each time. After it, every other listed method
// raises MarlError, including reading the font and assigning one.
INSTANTIATE_TEST_SUITE_P(
    Disposal, BitmapScript,
    ::testing::Values(
        Case{"b = Bitmap.new(8, 8); [b.disposed?, b.dispose, b.disposed?, b.dispose]", "[false, nil, true, nil]"},
        Case{"b = Bitmap.new(8, 8); b.dispose; b.width", "error: MarlError: disposed bitmap"},
        Case{"b = Bitmap.new(8, 8); b.dispose; b.font", "error: MarlError: disposed bitmap"},
        Case{"b = Bitmap.new(8, 8); b.dispose; b.text_size('a')", "error: MarlError: disposed bitmap"},
        Case{"b = Bitmap.new(8, 8); b.dispose; b.draw_text(0, 0, 1, 1, 5)", "error: MarlError: disposed bitmap"},
        Case{"b = Bitmap.new(8, 8); b.dispose; b.get_pixel(0, 0)", "error: MarlError: disposed bitmap"},
        Case{"b = Bitmap.new(8, 8); b.dispose; b.hue_change(0)", "error: MarlError: disposed bitmap"},
        Case{"b = Bitmap.new(8, 8); b.dispose; b.dup", "error: MarlError: disposed bitmap"},
        Case{"b = Bitmap.new(8, 8); b.dispose; b.font = Font.new", "error: MarlError: disposed bitmap"},
        // Its font stays usable.
        Case{"b = Bitmap.new(8, 8); f = b.font; b.dispose; f.size = 30; f.name = 'Arial'; f.size", "30"}));

// dup copies the pixels, so changing the copy leaves the original at red 1. clone gives a distinct
// Font carrying the same attributes. Assigning a font copies its attributes into the bitmap's own
// Font object, while the assignment itself still returns its argument.
INSTANTIATE_TEST_SUITE_P(
    CopiesAndFonts, BitmapScript,
    ::testing::Values(
        Case{"b = Bitmap.new(4, 4); b.set_pixel(1, 1, Color.new(1, 2, 3)); c = b.dup; c.set_pixel(1, 1, Color.new(9, 9, 9)); "
             "[b.get_pixel(1, 1).red, c.get_pixel(1, 1).red, c.width]",
             "[1.0, 9.0, 4]"},
        Case{"b = Bitmap.new(4, 4); b.font.size = 30; b.font.name = 'Arial'; c = b.clone; "
             "[c.font.equal?(b.font), c.font.size, c.font.name]",
             "[false, 30, \"Arial\"]"},
        Case{"b = Bitmap.new(4, 4); c = b.dup; c.font.size = 40; b.font.size", "22"},
        Case{"b = Bitmap.new(4, 4); b.send(:initialize_copy, Font.new)", "error: TypeError: wrong argument class"},
        Case{"b = Bitmap.new(4, 4); b.send(:initialize_copy, b).equal?(b)", "true"},
        Case{"b = Bitmap.new(4, 4); own = b.font; f = Font.new('Arial', 40); f.bold = true; f.color = Color.new(1, 2, 3); "
             "r = (b.font = f); [b.font.equal?(own), b.font.equal?(f), b.font.size, b.font.bold, b.font.name, "
             "b.font.color.red]",
             "[true, false, 40, true, \"Arial\", 1.0]"},
        Case{"Bitmap.new(4, 4).send(:font=, 5)", "error: TypeError: can't convert Fixnum into Font"},
        Case{"b = Bitmap.new(4, 4); f = Font.new; b.send(:font=, f).equal?(f)", "true"},
        // The font handed over follows the bitmap afterwards: changing it
        // changes the bitmap's own font again.
        Case{"b = Bitmap.new(4, 4); f = Font.new; b.font = f; f.size = 50; b.font.size", "50"},
        // A copy of an owned font carries the owner link along, so changing
        // the copy changes the bitmap's font too, as for every owned value.
        Case{"b = Bitmap.new(4, 4); b.font.dup.size = 50; b.font.size", "50"},
        Case{"b = Bitmap.new(4, 4); Font.new.size = 50; b.font.size", "22"}));

// ---- Notification, displays, lists ----

// A display of the tests: engine sprites on a screen of their own, standing
// for the sprites and planes that will register the same way.
struct TestDisplays {
  // Sprites the release hook detaches from a released surface.
  std::vector<engine::CNxSurfaceSprite*> sprites;
  // Calls of the change hook.
  int changes = 0;
  // Calls of the release hook.
  int releases = 0;
  // Each surface the change hook was given, in call order.
  std::vector<engine::CNxSurface*> changed;
};
// The hooks capture nothing, so they reach the fixture's counters through this pointer. SetUp sets
// it and TearDown clears it, so it is valid only while a BitmapDisplays test runs.
TestDisplays* g_displays = nullptr;

class BitmapDisplays : public ::testing::Test {
 protected:
  void SetUp() override {
    g_displays = &displays_;
    BitmapDisplay hooks;
    hooks.changed = [](engine::CNxSurface* s) {
      ++g_displays->changes;
      g_displays->changed.push_back(s);
    };
    // Detaches every test sprite that shows the released surface. This is what keeps the later
    // RenderTree from reading the freed pixels.
    hooks.release = [](engine::CNxSurface* s) {
      ++g_displays->releases;
      for (engine::CNxSurfaceSprite* sprite : g_displays->sprites) {
        if (sprite->GetSurface() == s) sprite->SetSurface(nullptr, nullptr);
      }
    };
    SetBitmapDisplay(DisplayKind::kSprites, hooks);
  }
  void TearDown() override {
    // An empty BitmapDisplay unhooks the sprite kind so later tests outside this fixture get no
    // calls into freed state.
    SetBitmapDisplay(DisplayKind::kSprites, BitmapDisplay{});
    g_displays = nullptr;
  }
  // $b and $s are made, and $b's font set, before the counters are reset, so only the script's own
  // notices are counted. Every notice must name $b's surface, never $s's.
  int ChangesOf(const std::string& script) {
    Eval("$b = Bitmap.new(8, 8); $s = Bitmap.new(2, 2); $b.font.name = 'Arial'");
    displays_.changes = 0;
    displays_.changed.clear();
    Eval(script);
    for (engine::CNxSurface* s : displays_.changed) EXPECT_EQ(s, GetBitmapSurface(Eval("$b")));
    return displays_.changes;
  }
  TestDisplays displays_;
};

TEST_F(BitmapDisplays, EveryEngineChangeOfPixelsGivesTheNotice) {
  // One notice per pixel-changing call, even hue_change(0) and draw_text placed wholly outside the
  // bitmap. None for empty text, a font that cannot be found, set_pixel, reads and font changes,
  // or a blt that raised.
  const Case cases[] = {
      {"$b.blt(0, 0, $s, $s.rect)", "1"},
      {"$b.blt(0, 0, $s, $s.rect, 0)", "1"},
      {"$b.stretch_blt($b.rect, $s, $s.rect)", "1"},
      {"$b.fill_rect(0, 0, 1, 1, Color.new(1, 1, 1))", "1"},
      {"$b.fill_rect($b.rect, Color.new(1, 1, 1))", "1"},
      {"$b.clear", "1"},
      {"$b.hue_change(30)", "1"},
      {"$b.hue_change(0)", "1"},
      {"$b.draw_text(0, 0, 8, 8, 'A')", "1"},
      {"$b.draw_text(100, 100, 8, 8, 'A')", "1"},
      {"$b.draw_text(0, 0, 8, 8, '')", "0"},
      {"$b.font.name = 'Nope'; $b.draw_text(0, 0, 8, 8, 'A')", "0"},
      {"$b.set_pixel(0, 0, Color.new(1, 1, 1))", "0"},
      {"$b.get_pixel(0, 0); $b.text_size('A'); $b.font.size = 30", "0"},
      {"$b.blt(0, 0, $s, 5) rescue nil", "0"},
  };
  // The count is compared as text because Case keeps its expectation as a string.
  for (const Case& c : cases) EXPECT_EQ(std::to_string(ChangesOf(c.script)), c.expected) << c.script;
}

TEST_F(BitmapDisplays, DisposalWhileShownLeavesNothingDrawingFromFreedPixels) {
  Eval("$shown = Bitmap.new(16, 16); $shown.fill_rect($shown.rect, Color.new(255, 0, 0))");
  // Both sprites below show this surface directly, the situation in which disposal must detach
  // them.
  engine::CNxSurface* surface = GetBitmapSurface(Eval("$shown"));
  engine::CNxSprite root(nullptr);
  root.SetSize(64, 64);
  auto a = std::make_unique<engine::CNxSurfaceSprite>(&root);
  auto b = std::make_unique<engine::CNxSurfaceSprite>(&root);
  engine::NxBlt copy;
  copy.flags = 0;
  for (auto* sprite : {a.get(), b.get()}) {
    sprite->SetSurface(surface, nullptr);
    sprite->SetBlt(&copy, true);
    sprite->SetVisible(true);
    displays_.sprites.push_back(sprite);
  }
  engine::CNxSurface frame(32);
  ASSERT_TRUE(frame.Create(64, 64));
  ASSERT_TRUE(root.RenderTree(&frame, 0, 0, nullptr));
  // The first render proves the setup shows opaque red at (0, 0), so the final check of 0 means
  // something.
  EXPECT_EQ(frame.Row32(0)[0], 0xFFFF0000u) << "the sprites show the bitmap";
  // Cleared to 0 so the final render's result is not confused with this one.
  frame.FillRect(nullptr, 0);
  const int releases = displays_.releases;
  Eval("$shown.dispose");
  // One dispose gives exactly one release notice, whatever the number of sprites showing the
  // surface; the hook then detaches both.
  EXPECT_EQ(displays_.releases, releases + 1);
  EXPECT_EQ(a->GetSurface(), nullptr);
  EXPECT_EQ(b->GetSurface(), nullptr);
  EXPECT_EQ(Inspect("$shown.disposed?"), "true");
  EXPECT_EQ(ErrorOf("$shown.width"), "MarlError: disposed bitmap");
  // Drawing the screen afterwards reads no freed pixels (AddressSanitizer
  // would stop here) and draws nothing of the bitmap.
  ASSERT_TRUE(root.RenderTree(&frame, 0, 0, nullptr));
  // Nothing of the bitmap is drawn after disposal.
  EXPECT_EQ(frame.Row32(0)[0], 0u);
}

TEST_F(BitmapDisplays, CollectionAndResetLetGoToo) {
  const int releases = displays_.releases;
  // The bitmap is unreferenced as soon as the statement ends; only its collection can release it.
  Eval("Bitmap.new(4, 4); nil");
  Eval("GC.start");
  // The bitmap may survive one collection on the machine stack; a few more
  // objects and collections free it.
  for (int i = 0; i < 5 && displays_.releases == releases; ++i) Eval("Array.new(1000) { Object.new }; GC.start");
  EXPECT_GT(displays_.releases, releases);
}

TEST(BitmapList, EveryBitmapIsListedFromAllocationToCollection) {
  const size_t before = BitmapRecords().size();
  // allocate is listed too, even though it never ran initialize.
  Eval("$kept = Bitmap.new(4, 4); $also = Bitmap.allocate");
  EXPECT_EQ(BitmapRecords().size(), before + 2);
  Eval("$kept.dispose");
  EXPECT_EQ(BitmapRecords().size(), before + 2) << "disposed bitmaps stay listed";
  Eval("$kept = nil; $also = nil; 20.times { Bitmap.new(2, 2) }");
  // The check allows up to two remaining, because collection need not reclaim every unreferenced
  // bitmap.
  for (int i = 0; i < 5 && BitmapRecords().size() > before + 2; ++i) Eval("GC.start");
  EXPECT_LE(BitmapRecords().size(), before + 2);
}

TEST(BitmapList, TheResetDisposesEveryBitmap) {
  Eval("$one = Bitmap.new(4, 4); $two = Bitmap.new(4, 4); $gone = Bitmap.new(4, 4); $gone.dispose");
  // The reset disposes every listed bitmap, already-disposed ones included, and creating a bitmap
  // still works afterwards.
  DisposeAllGameObjects();
  EXPECT_EQ(Inspect("[$one.disposed?, $two.disposed?, $gone.disposed?]"), "[true, true, true]");
  EXPECT_EQ(ErrorOf("$one.width"), "MarlError: disposed bitmap");
  EXPECT_EQ(Inspect("Bitmap.new(3, 3).width"), "3");
}

// GetBitmapSurface returns the surface of a live bitmap. BitmapSurfaceOrNull gives null for a
// non-Bitmap and for a disposed bitmap.
TEST(BitmapAccessor, GivesTheSurfaceOrRaises) {
  EXPECT_NE(GetBitmapSurface(Eval("Bitmap.new(3, 5)")), nullptr);
  EXPECT_EQ(GetBitmapSurface(Eval("Bitmap.new(3, 5)"))->GetHeight(), 5);
  EXPECT_EQ(BitmapSurfaceOrNull(Eval("5")), nullptr);
  EXPECT_EQ(BitmapSurfaceOrNull(Eval("b = Bitmap.new(3, 5); b.dispose; b")), nullptr);
  EXPECT_NE(BitmapSurfaceOrNull(Eval("Bitmap.new(3, 5)")), nullptr);
}

TEST(BitmapFont, ChangesOfTheFontNotifyTheBitmapButTheColourDoesNot) {
  // This subclass counts calls of font= and then defers to Bitmap's own.
  Eval("class CountingBitmap < Bitmap; attr_reader :n; def font=(f); @n = (@n || 0) + 1; super; end; end");
  // Each of the four attribute changes reaches font= once, so n is 4.
  EXPECT_EQ(Inspect("b = CountingBitmap.new(4, 4); b.font.size = 30; b.font.name = 'Arial'; b.font.bold = true; "
                    "b.font.italic = true; b.n"),
            "4");
  // Colour changes, whether on a component or by replacing the colour, never call font=, so n
  // stays nil.
  EXPECT_EQ(Inspect("b = CountingBitmap.new(4, 4); b.font.color.red = 5; b.font.color = Color.new(1, 1, 1); b.n"),
            "nil");
  // The colour still reaches the next draw_text.
  Eval("$t = Bitmap.new(30, 30); $t.font.name = 'Arial'; $t.font.color.set(255, 0, 0); "
       "$t.draw_text(0, 0, 30, 30, 'H')");
  // Every inked pixel on row 15 is pure red, which shows the colour set without any notice was
  // still used by draw_text.
  EXPECT_EQ(Inspect("(0...30).map { |x| $t.get_pixel(x, 15) }.select { |c| c.alpha > 0 }.map { |c| [c.red, c.green] }.uniq"),
            "[[255.0, 0.0]]");
}

TEST(BitmapText, RectFormAndPositionalFormDrawAlike) {
  // The name list starts with a font that cannot be found. Both call forms, with alignment 1, must
  // produce identical pixels.
  Eval("$p = Bitmap.new(120, 40); $q = Bitmap.new(120, 40); [$p, $q].each { |b| b.font.name = ['Nope', 'Arial'] }; "
       "$p.draw_text(5, 3, 100, 30, 'Hello 你好', 1); $q.draw_text(Rect.new(5, 3, 100, 30), 'Hello 你好', 1)");
  EXPECT_EQ(Pixels(*GetBitmapSurface(Eval("$p"))), Pixels(*GetBitmapSurface(Eval("$q"))));
  int inked = 0;
  for (uint32_t p : Pixels(*GetBitmapSurface(Eval("$p")))) inked += (p >> 24) != 0;
  // More than 50 inked pixels shows that text was actually drawn, not two equally empty bitmaps.
  EXPECT_GT(inked, 50);
  // The default font (黑体 on the test list: the CJK face) draws Chinese.
  Eval("$c = Bitmap.new(120, 40); $c.draw_text(0, 0, 120, 40, '你好世界')");
  inked = 0;
  for (uint32_t p : Pixels(*GetBitmapSurface(Eval("$c")))) inked += (p >> 24) != 0;
  EXPECT_GT(inked, 100);
}

// Pictures: from a folder (any extension, any case), unreadable files.
TEST(BitmapLoad, PicturesAndTheUnreadableFallback) {
  namespace fs = std::filesystem;
  // A random folder name keeps concurrent runs from sharing files.
  std::random_device rd;
  const fs::path dir = fs::temp_directory_path() / ("marl-bitmap-" + std::to_string(rd()));
  fs::create_directories(dir / "Graphics" / "Pictures");
  // A 3 × 2 24-bit BMP.
  std::string bmp(54 + 2 * 12, '\0');
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bmp[at + i] = static_cast<char>(v >> (8 * i));
  };
  bmp[0] = 'B';
  bmp[1] = 'M';
  put32(2, static_cast<uint32_t>(bmp.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, 3);
  put32(22, 2);
  bmp[26] = 1;
  bmp[28] = 24;
  bmp[54] = static_cast<char>(0xFF);  // bottom-left pixel: blue
  std::ofstream(dir / "Graphics" / "Pictures" / "Small.BMP", std::ios::binary) << bmp;
  std::ofstream(dir / "Graphics" / "Pictures" / "broken.png", std::ios::binary) << "not a picture at all";
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // Picture names resolve against the current directory, so the test moves into the temporary
  // folder and moves back at the end.
  ASSERT_EQ(chdir(dir.c_str()), 0);
  // A lower-case name with no extension finds Small.BMP; pixel (0, 1) is the first stored byte's
  // pixel.
  EXPECT_EQ(Inspect("b = Bitmap.new('graphics/pictures/small'); [b.width, b.height, b.get_pixel(0, 1).blue]"),
            "[3, 2, 255.0]");
  // Backslashes, escaped once for C++ and once for Ruby, are accepted. A file that cannot be
  // decoded gives a transparent 32 × 32 bitmap instead of an error.
  EXPECT_EQ(Inspect("b = Bitmap.new('Graphics\\\\Pictures\\\\broken'); [b.width, b.height, b.get_pixel(0, 0).alpha]"),
            "[32, 32, 0.0]");
  EXPECT_EQ(ErrorOf("Bitmap.new('Graphics/Pictures/none')"),
            "Errno::ENOENT: No such file or directory - Graphics/Pictures/none");
  EXPECT_EQ(Inspect("Bitmap.new('Graphics/Pictures/small').font.size"), "22");

  // The archive is asked first: its entry wins over the file of the same
  // name, a damaged entry gives the 32 × 32 bitmap, and names it lacks come
  // from the folders.
  std::string red = bmp;
  // Clears blue at byte 54 and sets red at byte 56, the same pixel's third byte in blue-green-red
  // order.
  red[54] = 0;
  red[56] = static_cast<char>(0xFF);  // bottom-left pixel: red
  resource::ArchiveWriter writer;
  ASSERT_TRUE(writer.Create("Game.arc"));
  // Names inside the archive use backslashes and a lower-case extension, yet the lookup below
  // still matches them.
  ASSERT_TRUE(writer.Add("Graphics\\Pictures\\Small.bmp", red.data(), red.size()));
  ASSERT_TRUE(writer.Add("Graphics\\Pictures\\Packed.png", "damaged", 7));
  ASSERT_TRUE(writer.Finish());
  ASSERT_TRUE(resource::OpenGameArchive("Game.arc"));
  EXPECT_EQ(Inspect("c = Bitmap.new('Graphics/Pictures/Small').get_pixel(0, 1); [c.red, c.blue]"), "[255.0, 0.0]");
  // The damaged entry is found in the archive and falls back to 32 × 32; it does not raise.
  EXPECT_EQ(Inspect("b = Bitmap.new('Graphics/Pictures/Packed'); [b.width, b.height]"), "[32, 32]");
  // A name found in neither the archive nor the folders still raises ENOENT.
  EXPECT_EQ(ErrorOf("Bitmap.new('Graphics/Pictures/none')"),
            "Errno::ENOENT: No such file or directory - Graphics/Pictures/none");
  resource::CloseGameArchive();
  // With the archive closed, the folder's blue picture is read again.
  EXPECT_EQ(Inspect("Bitmap.new('Graphics/Pictures/Small').get_pixel(0, 1).blue"), "255.0");
  ASSERT_EQ(chdir(cwd), 0);
  // Removed only after the working directory has been restored.
  fs::remove_all(dir);
}

}  // namespace
}  // namespace marl::graphics::test
