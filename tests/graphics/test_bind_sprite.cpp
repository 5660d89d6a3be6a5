// The script classes Sprite, Viewport and Plane: defaults, setters and
// their conversions, argument errors with their texts, the owned Rect,
// Color and Tone, disposal (also through a viewport or a bitmap), the
// live-object lists and the reset disposal.
#include <gtest/gtest.h>

#include <string>

#include "graphics/bind_bitmap.h"
#include "graphics/bind_plane.h"
#include "graphics/bind_sprite.h"
#include "graphics/bind_viewport.h"
#include "graphics/kv_plane.h"
#include "graphics/kv_sprite.h"
#include "graphics/kv_viewport.h"
#include "graphics/live_objects.h"
#include "ruby_env.h"

namespace marl::graphics::test {
namespace {

// Checks the script classes Sprite, Viewport and Plane against their engine objects. The
// parameterised cases run a Ruby snippet and compare its inspect text, or the error class and
// message, with the expected string. The plain tests find the engine object behind the newest
// script object by walking the record lists. They check that setters, in-place changes to the
// owned Rect, Color and Tone, flashes, viewport scrolling and bitmap disposal reach that engine
// object. The last tests share globals across runs in one interpreter: the reset disposal empties
// the live lists, and the collection test clears the earlier globals before counting records.
struct Case {
  const char* script;
  const char* expected;  // inspect of the result, or "error: Class: message"
};

// One fixture is shared by the Sprite, Viewport and Plane case lists below.
class DisplayScript : public ::testing::TestWithParam<Case> {};

// Unlike the font cases, no state is reset first, so each script builds its own objects.
TEST_P(DisplayScript, Gives) { EXPECT_EQ(Inspect(GetParam().script), GetParam().expected) << GetParam().script; }

// The src_rect follows the bitmap's size when a new bitmap is set. Setting the same bitmap again,
// setting a disposed bitmap or setting nil leaves the rect as it is. Opacity clamps to 0..255,
// while a blend_type outside 0..2 raises and keeps the old value. The color and src_rect setters
// copy the given object, but the tone setter writes into the sprite's own Tone, so t shows the new
// values. Whole-number setters truncate Floats and raise RangeError outside the C int range.
INSTANTIATE_TEST_SUITE_P(
    Sprite, DisplayScript,
    ::testing::Values(
        Case{"s = Sprite.new; [s.bitmap, s.src_rect.to_s, s.opacity, s.blend_type, s.zoom_x, s.zoom_y, s.angle, "
             "s.visible, s.z, s.x, s.y, s.ox, s.oy, s.mirror, s.bush_depth, s.viewport, s.disposed?]",
             "[nil, \"(0, 0, 0, 0)\", 255, 0, 1.0, 1.0, 0.0, true, 0, 0, 0, 0, 0, false, 0, nil, false]"},
        Case{"s = Sprite.new; [s.color.to_s, s.tone.to_s]",
             "[\"(0.000000, 0.000000, 0.000000, 0.000000)\", \"(0.000000, 0.000000, 0.000000, 0.000000)\"]"},
        Case{"s = Sprite.new; s.bitmap = Bitmap.new(32, 48); s.src_rect.to_s", "\"(0, 0, 32, 48)\""},
        Case{"s = Sprite.new; s.bitmap = Bitmap.new(32, 48); s.src_rect.set(0, 0, 16, 16); s.bitmap = s.bitmap; "
             "s.src_rect.to_s",
             "\"(0, 0, 16, 16)\""},
        Case{"s = Sprite.new; b = Bitmap.new(8, 8); b.dispose; s.bitmap = b; [s.src_rect.to_s, s.bitmap.equal?(b)]",
             "[\"(0, 0, 0, 0)\", true]"},
        Case{"s = Sprite.new; s.bitmap = Bitmap.new(8, 8); s.bitmap = nil; [s.bitmap, s.src_rect.to_s]",
             "[nil, \"(0, 0, 8, 8)\"]"},
        Case{"s = Sprite.new; s.opacity = 300; a = s.opacity; s.opacity = -5; [a, s.opacity]", "[255, 0]"},
        Case{"s = Sprite.new; s.blend_type = 2; s.blend_type = 3", "error: ArgumentError: bad value for blend_type"},
        Case{"s = Sprite.new; s.blend_type = 2; (s.blend_type = -1) rescue nil; s.blend_type", "2"},
        Case{"s = Sprite.new; [s.send(:visible=, nil), s.visible, s.send(:visible=, 0), s.visible]",
             "[false, false, true, true]"},
        Case{"s = Sprite.new; s.zoom_x = 2; s.angle = 45; s.mirror = 1; [s.zoom_x, s.angle, s.mirror]",
             "[2.0, 45.0, true]"},
        Case{"s = Sprite.new; s.x = 7.9; s.y = -3.2; s.z = 5; [s.x, s.y, s.z]", "[7, -3, 5]"},
        Case{"s = Sprite.new; c = Color.new(1, 2, 3, 4); s.color = c; [s.color.equal?(c), s.color.to_s]",
             "[false, \"(1.000000, 2.000000, 3.000000, 4.000000)\"]"},
        Case{"s = Sprite.new; t = s.tone; s.tone = Tone.new(-10, 20, 30, 40); [s.tone.equal?(t), t.to_s]",
             "[true, \"(-10.000000, 20.000000, 30.000000, 40.000000)\"]"},
        Case{"s = Sprite.new; r = Rect.new(1, 2, 3, 4); s.src_rect = r; [s.src_rect.equal?(r), s.src_rect.to_s]",
             "[false, \"(1, 2, 3, 4)\"]"},
        Case{"Sprite.new(nil).viewport", "nil"},
        Case{"Sprite.new(1, 2)", "error: ArgumentError: wrong # of arguments (1 for 2)"},
        Case{"Sprite.new(5)", "error: TypeError: can't convert Fixnum into Viewport"},
        Case{"Sprite.new.bitmap = 5", "error: TypeError: can't convert Fixnum into Bitmap"},
        Case{"Sprite.new.src_rect = Color.new(0, 0, 0)", "error: TypeError: can't convert Color into Rect"},
        Case{"Sprite.new.color = Tone.new(0, 0, 0)", "error: TypeError: can't convert Tone into Color"},
        Case{"Sprite.new.tone = Color.new(0, 0, 0)", "error: TypeError: can't convert Color into Tone"},
        Case{"Sprite.new.flash(5, 1)", "error: TypeError: can't convert Fixnum into Color"},
        Case{"Sprite.new.zoom_x = 'big'", "error: TypeError: no implicit conversion to float from string"},
        Case{"Sprite.new.clone", "error: TypeError: can't clone Sprite"},
        Case{"Sprite.new.dup", "error: TypeError: can't dup Sprite"},
        Case{"s = Sprite.new; s.dispose; s.x", "error: MarlError: disposed sprite"},
        Case{"s = Sprite.new; s.dispose; s.src_rect", "error: MarlError: disposed sprite"},
        Case{"s = Sprite.new; b = Bitmap.new(4, 4); s.bitmap = b; s.dispose; s.dispose; [s.disposed?, s.bitmap.equal?(b)]",
             "[true, true]"},
        // The owned value objects keep working on a disposed sprite.
        Case{"s = Sprite.new; r = s.src_rect; c = s.color; t = s.tone; s.dispose; r.x = 5; c.red = 9; t.set(1, 2, 3); "
             "[r.x, c.red, t.blue]",
             "[5, 9.0, 3.0]"},
        Case{"s = Sprite.new; s.dispose; s.src_rect = Rect.new(0, 0, 1, 1)", "error: MarlError: disposed sprite"},
        Case{"s = Sprite.new; s.angle = 0.0/0.0; s.zoom_x = 1.0/0.0; s.x = 2**31 - 1; s.ox = -2**31; s.update; "
             "[s.angle.nan?, s.zoom_x, s.x, s.ox]",
             "[true, Infinity, 2147483647, -2147483648]"},
        Case{"Sprite.new.x = 2**31", "error: RangeError: integer 2147483648 too big to convert to `int'"}));

// A viewport takes either a Rect or four numbers, and other counts raise. Disposing it disposes
// the sprites and planes inside, which then report disposal even for s.viewport. A sprite made in
// an already disposed viewport is not disposed, and it still returns that viewport.
INSTANTIATE_TEST_SUITE_P(
    Viewport, DisplayScript,
    ::testing::Values(
        Case{"v = Viewport.new(10, 20, 100, 50); [v.rect.to_s, v.visible, v.z, v.ox, v.oy]",
             "[\"(10, 20, 100, 50)\", true, 0, 0, 0]"},
        Case{"Viewport.new(Rect.new(1, 2, 3, 4)).rect.to_s", "\"(1, 2, 3, 4)\""},
        Case{"Viewport.new(Rect.new(1, 2, 3, 4), 5)", "error: ArgumentError: wrong # of arguments (1 for 2)"},
        Case{"Viewport.new", "error: ArgumentError: wrong # of arguments (4 for 0)"},
        Case{"Viewport.new(1, 2, 3)", "error: ArgumentError: wrong # of arguments (4 for 3)"},
        Case{"Viewport.new(0, 0, 1, 1).respond_to?(:disposed?)", "false"},
        Case{"Viewport.new(0, 0, 1, 1).clone", "error: TypeError: can't clone Viewport"},
        Case{"v = Viewport.new(0, 0, 1, 1); v.dispose; v.dispose; v.ox", "error: MarlError: disposed viewport"},
        Case{"v = Viewport.new(0, 0, 1, 1); s = Sprite.new(v); p = Plane.new(v); v.dispose; "
             "[s.disposed?, p.disposed?, (s.x rescue $!.message), (s.viewport rescue $!.message)]",
             "[true, true, \"disposed sprite\", \"disposed sprite\"]"},
        Case{"v = Viewport.new(0, 0, 1, 1); v.dispose; s = Sprite.new(v); [s.disposed?, s.viewport.equal?(v)]",
             "[false, true]"},
        Case{"v = Viewport.new(0, 0, 1, 1); v.rect = Rect.new(5, 6, 7, 8); v.rect.to_s", "\"(5, 6, 7, 8)\""},
        Case{"v = Viewport.new(0, 0, 1, 1); v.color = 3", "error: TypeError: can't convert Fixnum into Color"},
        Case{"v = Viewport.new(0, 0, 1, 1); v.flash(nil, 2); v.update; v.update; v.update", "nil"},
        Case{"v = Viewport.new(0, 0, 1, 1); v.ox = 3; v.oy = -4; [v.ox, v.oy]", "[3, -4]"},
        Case{"v = Viewport.new(0, 0, 1, 1); r = v.rect; c = v.color; v.dispose; r.width = 9; c.alpha = 1; r.width",
             "9"}));

// Planes follow the sprite rules for opacity clamping, blend_type checks, type errors and
// disposal. A second dispose returns nil.
INSTANTIATE_TEST_SUITE_P(
    Plane, DisplayScript,
    ::testing::Values(
        Case{"p = Plane.new; [p.bitmap, p.visible, p.z, p.ox, p.oy, p.zoom_x, p.zoom_y, p.opacity, p.blend_type, "
             "p.viewport, p.disposed?]",
             "[nil, true, 0, 0, 0, 1.0, 1.0, 255, 0, nil, false]"},
        Case{"p = Plane.new; p.opacity = 300; p.opacity", "255"},
        Case{"p = Plane.new; p.blend_type = 1; (p.blend_type = 3) rescue nil; p.blend_type", "1"},
        Case{"Plane.new.blend_type = 3", "error: ArgumentError: bad value for blend_type"},
        Case{"p = Plane.new; p.visible = false; p.visible", "false"},
        Case{"p = Plane.new; b = Bitmap.new(4, 4); p.bitmap = b; p.bitmap.equal?(b)", "true"},
        Case{"Plane.new.bitmap = 'x'", "error: TypeError: can't convert String into Bitmap"},
        Case{"Plane.new(3)", "error: TypeError: can't convert Fixnum into Viewport"},
        Case{"Plane.new(nil, nil)", "error: ArgumentError: wrong # of arguments (1 for 2)"},
        Case{"Plane.new.dup", "error: TypeError: can't dup Plane"},
        Case{"p = Plane.new; p.dispose; p.bitmap", "error: MarlError: disposed plane"},
        Case{"p = Plane.new; p.dispose; [p.disposed?, p.dispose]", "[true, nil]"},
        Case{"p = Plane.new; p.zoom_x = 0.5; p.ox = -7; [p.zoom_x, p.ox]", "[0.5, -7]"}));

// The engine objects behind the last records made.
CKvSprite* LastSprite() {
  // Stays nullptr when the list is empty.
  CKvSprite* found = nullptr;
  // Each visited record overwrites found, so the result is the last record in list order.
  SpriteRecords().ForEach([&found](SpriteRecord* r) { found = r->sprite; });
  return found;
}
CKvViewport* LastViewport() {
  CKvViewport* found = nullptr;
  ViewportRecords().ForEach([&found](ViewportRecord* r) { found = r->viewport; });
  return found;
}
CKvPlane* LastPlane() {
  CKvPlane* found = nullptr;
  PlaneRecords().ForEach([&found](PlaneRecord* r) { found = r->plane; });
  return found;
}

// Sets every sprite property once, then reads the engine sprite directly.
TEST(SpriteBinding, SettersReachTheEngineSprite) {
  Eval("$s = Sprite.new; $s.bitmap = Bitmap.new(40, 30); $s.src_rect.set(2, 3, 10, 20); $s.x = 100; $s.ox = 5; "
       "$s.zoom_x = 2.0; $s.mirror = true; $s.bush_depth = 4; $s.opacity = 128; $s.blend_type = 1; "
       "$s.tone = Tone.new(-300.7, 10.9, 0, 77.5); $s.color = Color.new(255, 0, 0, 128)");
  CKvSprite* s = LastSprite();
  ASSERT_NE(s, nullptr);
  // src_rect.set(2, 3, 10, 20) becomes left 2, right 2+10=12 and bottom 3+20=23.
  EXPECT_EQ(s->source_rect().left, 2);
  EXPECT_EQ(s->source_rect().right, 12);
  EXPECT_EQ(s->source_rect().bottom, 23);
  EXPECT_EQ(s->x(), 100);
  // Zoom 2.0 scales both ox and the width: 100 - 5*2 = 90 and 90 + 10*2 = 110.
  EXPECT_EQ(s->box().left, 90);
  EXPECT_EQ(s->box().right, 110);
  EXPECT_TRUE(s->mirror());
  EXPECT_EQ(s->bush_depth(), 4);
  EXPECT_EQ(s->GetBlt().opacity, 128u);
  EXPECT_EQ(s->GetBlt().flags, 0x80000811u);
  // The Tone clamps to -255; the engine takes truncated values.
  EXPECT_EQ(s->tone().red, -255);
  EXPECT_EQ(s->tone().green, 10);
  EXPECT_EQ(s->tone().gray, 77);
  // Color(255, 0, 0, 128) packs with alpha highest: 0x80, then red 0xFF.
  EXPECT_EQ(s->color(), 0x80FF0000u);
  // Changing the own objects in place notifies the sprite.
  Eval("$s.color.alpha = 10; $s.src_rect.x = 0; $s.tone.blue = 12");
  // Alpha 10 is 0x0A, and only the top byte changes.
  EXPECT_EQ(s->color(), 0x0AFF0000u);
  EXPECT_EQ(s->source_rect().left, 0);
  // Moving x to 0 keeps the width of 10, so right becomes 10.
  EXPECT_EQ(s->source_rect().right, 10);
  EXPECT_EQ(s->tone().blue, 12);
}

// A flash over 4 frames loses 255/4 of alpha per update, truncated: 255, 191, 127, 63, 0.
TEST(SpriteBinding, FlashCountsDownThroughUpdate) {
  Eval("$s = Sprite.new; $s.flash(Color.new(255, 255, 255, 255), 4)");
  CKvSprite* s = LastSprite();
  std::vector<uint32_t> alphas;
  for (int i = 0; i < 5; ++i) {
    alphas.push_back(s->flash().alpha());
    Eval("$s.update");
  }
  EXPECT_EQ(alphas, (std::vector<uint32_t>{255, 191, 127, 63, 0}));
  // A nil colour hides the sprite instead, for exactly the given number of updates.
  Eval("$s.flash(nil, 3)");
  int hidden = 0;
  // The limit of 10 stops the loop if the flash never ends.
  while (s->flash().hides && hidden < 10) {
    ++hidden;
    Eval("$s.update");
  }
  EXPECT_EQ(hidden, 3);
  // Zero frames is stored as one.
  Eval("$s.flash(nil, 0)");
  EXPECT_EQ(s->flash().frames, 1);
}

TEST(SpriteBinding, ViewportScrollAndRectReachTheEngine) {
  Eval("$v = Viewport.new(10, 20, 100, 50); $s = Sprite.new($v); $s.bitmap = Bitmap.new(8, 8)");
  CKvViewport* v = LastViewport();
  CKvSprite* s = LastSprite();
  EXPECT_EQ(s->GetParent(), v);
  EXPECT_EQ(v->GetX(), 10);
  EXPECT_EQ(v->GetRect().right, 100);
  Eval("$v.ox = 5; $v.rect.x = 30");
  // The sprite sits at x 0, so a viewport ox of 5 moves it to -5.
  EXPECT_EQ(s->GetRect().left, -5);
  // Moving the viewport's Rect in place moves the engine viewport.
  EXPECT_EQ(v->GetX(), 30);
  Eval("$v.tone = Tone.new(10, -20, 30, 40); $v.color = Color.new(1, 2, 3, 4)");
  EXPECT_EQ(v->tone().green, -20);
  EXPECT_EQ(v->tone().gray, 40);
  // Color(1, 2, 3, 4) packs as alpha 0x04, then red, green and blue.
  EXPECT_EQ(v->color(), 0x04010203u);
  Eval("$v.dispose");
  // After the viewport is disposed, neither engine object is in its live list.
  EXPECT_FALSE(CKvSprite::Live().Contains(s));
  EXPECT_FALSE(CKvViewport::Live().Contains(v));
}

TEST(SpriteBinding, SpriteInADisposedViewportHasNoParent) {
  // The sprite must still accept setters even though it has no parent.
  Eval("$v = Viewport.new(0, 0, 10, 10); $v.dispose; $s = Sprite.new($v); $s.x = 3; $s.z = 4");
  CKvSprite* s = LastSprite();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetParent(), nullptr);
  EXPECT_EQ(Inspect("$s.x"), "3");
}

// Disposing a shared bitmap clears the surface of every sprite and plane using it. The script
// references and the sprites themselves stay alive.
TEST(SpriteBinding, DisposedBitmapLetsGoOfSpritesAndPlanes) {
  Eval("$b = Bitmap.new(8, 8); $s1 = Sprite.new; $s1.bitmap = $b; $s2 = Sprite.new; $s2.bitmap = $b; "
       "$p = Plane.new; $p.bitmap = $b");
  CKvPlane* p = LastPlane();
  CKvSprite* s2 = LastSprite();
  EXPECT_NE(p->GetSurface(), nullptr);
  EXPECT_NE(s2->GetSurface(), nullptr);
  Eval("$b.dispose");
  EXPECT_EQ(p->GetSurface(), nullptr);
  EXPECT_EQ(s2->GetSurface(), nullptr);
  EXPECT_EQ(Inspect("[$s1.bitmap.equal?($b), $p.bitmap.equal?($b), $s1.disposed?]"), "[true, true, false]");
}

TEST(SpriteBinding, BitmapChangeNoticeRebuildsTheRotatedPicture) {
  Eval("$b = Bitmap.new(8, 8); $s = Sprite.new; $s.bitmap = $b; $s.angle = 30");
  CKvSprite* s = LastSprite();
  // With a bitmap and a 30-degree angle the sprite covers a non-empty area.
  EXPECT_TRUE(engine::NxRectEmpty(s->GetRect()) == false);
  // Draw once so the picture is current, then change the bitmap.
  auto target = std::make_unique<engine::CNxSurface>(32);
  target->Create(64, 64);
  s->Draw(target.get(), s->GetRect());
  const int builds = s->rotation_builds();
  Eval("$b.fill_rect(0, 0, 2, 2, Color.new(255, 0, 0))");
  s->Draw(target.get(), s->GetRect());
  // fill_rect sends a change notice, so the next draw rebuilds the rotated picture once.
  EXPECT_EQ(s->rotation_builds(), builds + 1);
  // set_pixel gives no notice.
  Eval("$b.set_pixel(0, 0, Color.new(0, 255, 0))");
  s->Draw(target.get(), s->GetRect());
  EXPECT_EQ(s->rotation_builds(), builds + 1);
}

// DisposeAllGameObjects empties every engine live list. Each script object, including the sprite
// inside the viewport, becomes a disposed shell that raises on use. Plain references such as
// $inner.bitmap still return their objects.
TEST(SpriteBinding, ResetDisposalLeavesOnlyDisposedShells) {
  Eval("$keep = [Sprite.new, Viewport.new(0, 0, 4, 4), Plane.new, Bitmap.new(4, 4)]; "
       "$inner = Sprite.new($keep[1]); $inner.bitmap = $keep[3]");
  EXPECT_GT(CKvSprite::Live().size(), 0u);
  DisposeAllGameObjects();
  EXPECT_EQ(CKvSprite::Live().size(), 0u);
  EXPECT_EQ(CKvViewport::Live().size(), 0u);
  EXPECT_EQ(CKvPlane::Live().size(), 0u);
  EXPECT_EQ(Inspect("[$keep[0].disposed?, $keep[2].disposed?, $keep[3].disposed?, $inner.disposed?]"),
            "[true, true, true, true]");
  EXPECT_EQ(Inspect("($keep[0].x rescue $!.message)"), "\"disposed sprite\"");
  EXPECT_EQ(Inspect("($keep[1].ox rescue $!.message)"), "\"disposed viewport\"");
  EXPECT_EQ(Inspect("($keep[2].ox rescue $!.message)"), "\"disposed plane\"");
  EXPECT_EQ(Inspect("$inner.bitmap.equal?($keep[3])"), "true");
}

TEST(SpriteBinding, CollectedObjectsLeaveTheirLists) {
  // Clears every global the earlier tests left, so only the objects below can change the counts.
  Eval("$keep = nil; $inner = nil; $s = $s1 = $s2 = $p = $v = $b = nil; GC.start");
  const size_t sprites = SpriteRecords().size(), planes = PlaneRecords().size();
  const size_t viewports = ViewportRecords().size();
  // Two hundred sprites and planes are made that nothing keeps once v is cleared.
  Eval("v = Viewport.new(0, 0, 1, 1); 200.times { Sprite.new(v); Plane.new(v) }; v = nil");
  EXPECT_GE(SpriteRecords().size(), sprites + 200);
  Eval("GC.start");
  // Conservative stack scanning may keep a few alive.
  EXPECT_LT(SpriteRecords().size(), sprites + 20);
  EXPECT_LT(PlaneRecords().size(), planes + 20);
  // At most the one viewport may survive collection.
  EXPECT_LE(ViewportRecords().size(), viewports + 1);
  EXPECT_LT(CKvSprite::Live().size(), 20u);
}

}  // namespace
}  // namespace marl::graphics::test
