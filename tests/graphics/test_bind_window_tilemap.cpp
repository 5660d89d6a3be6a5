// The script classes Window, Tilemap and TilemapAutotiles: defaults,
// setters and their conversions, argument errors with their texts, the
// owned cursor Rect, disposal (also through a viewport or a bitmap), the
// live-object lists and the reset disposal.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics/bind_tilemap.h"
#include "graphics/bind_window.h"
#include "graphics/game_host.h"
#include "graphics/kv_tilemap.h"
#include "graphics/kv_viewport.h"
#include "graphics/kv_window.h"
#include "graphics/live_objects.h"
#include "ruby_env.h"
#include "types/bind_values.h"
#include "types/table.h"

namespace marl::graphics::test {
namespace {

// One table row: a Ruby script and the exact text `Inspect` must give for it, so a raised error is
// matched by class and message just like a normal result.
struct Case {
  const char* script;
  const char* expected;  // inspect of the result, or "error: Class: message"
};

// Both suites below are instantiated on this one fixture, so every Window and Tilemap row runs
// through the same single-line test body.
class WindowTilemapScript : public ::testing::TestWithParam<Case> {};

// Evaluates the whole script, compares the full inspected string, and prints the script on failure
// so a broken row can be told apart from the others in its suite.
TEST_P(WindowTilemapScript, Gives) { EXPECT_EQ(Inspect(GetParam().script), GetParam().expected) << GetParam().script; }

// Boolean setters differ in how they convert. `stretch` turns true only for `true` itself (1 and
// 'yes' give false), while `active`, `pause` and `visible` follow Ruby truthiness, with 0 counting
// as true. Opacities clamp to 0..255 and floats truncate (7.9 becomes 7). Each setter returns its
// argument, and `cursor_rect=` copies into the window's own Rect, which keeps its identity. The
// last row drives extreme offsets and a negative width through `update`, which must still return
// nil.
INSTANTIATE_TEST_SUITE_P(
    Window, WindowTilemapScript,
    ::testing::Values(
        Case{"w = Window.new; [w.windowskin, w.contents, w.stretch, w.cursor_rect.to_s, w.active, w.visible, "
             "w.pause, w.x, w.y, w.width, w.height, w.z, w.ox, w.oy, w.opacity, w.back_opacity, "
             "w.contents_opacity, w.viewport, w.disposed?]",
             "[nil, nil, true, \"(0, 0, 0, 0)\", true, true, false, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, nil, "
             "false]"},
        Case{"w = Window.new; w.stretch = 1; a = w.stretch; w.stretch = 'yes'; b = w.stretch; w.stretch = true; "
             "[a, b, w.stretch]",
             "[false, false, true]"},
        Case{"w = Window.new; [w.send(:active=, nil), w.active, w.send(:active=, 0), w.active]",
             "[nil, false, 0, true]"},
        Case{"w = Window.new; w.pause = 'x'; w.visible = nil; [w.pause, w.visible]", "[true, false]"},
        Case{"w = Window.new; w.opacity = 300; w.back_opacity = -1; w.contents_opacity = 7.9; "
             "[w.opacity, w.back_opacity, w.contents_opacity]",
             "[255, 0, 7]"},
        Case{"w = Window.new; w.x = 7.9; w.y = -3; w.width = 160; w.height = 96; w.z = 100; w.ox = -5; w.oy = 9; "
             "[w.x, w.y, w.width, w.height, w.z, w.ox, w.oy]",
             "[7, -3, 160, 96, 100, -5, 9]"},
        Case{"w = Window.new; w.send(:x=, 12)", "12"},
        Case{"w = Window.new; r = w.cursor_rect; w.cursor_rect = Rect.new(1, 2, 3, 4); "
             "[w.cursor_rect.equal?(r), r.to_s]",
             "[true, \"(1, 2, 3, 4)\"]"},
        Case{"w = Window.new; r = Rect.new(1, 2, 3, 4); [w.send(:cursor_rect=, r).equal?(r)]", "[true]"},
        Case{"w = Window.new; b = Bitmap.new(8, 8); w.windowskin = b; w.contents = b; "
             "[w.windowskin.equal?(b), w.contents.equal?(b)]",
             "[true, true]"},
        Case{"w = Window.new; b = Bitmap.new(8, 8); b.dispose; w.contents = b; w.contents.equal?(b)", "true"},
        Case{"w = Window.new; w.windowskin = Bitmap.new(8, 8); w.windowskin = nil; w.windowskin", "nil"},
        Case{"Window.new.windowskin = 5", "error: TypeError: can't convert Fixnum into Bitmap"},
        Case{"Window.new.contents = Color.new(0, 0, 0)", "error: TypeError: can't convert Color into Bitmap"},
        Case{"w = Window.new; (w.contents = 'x') rescue nil; w.contents", "nil"},
        Case{"Window.new.cursor_rect = [0, 0, 1, 1]", "error: TypeError: can't convert Array into Rect"},
        Case{"Window.new(5)", "error: TypeError: can't convert Fixnum into Viewport"},
        Case{"Window.new(nil, nil)", "error: ArgumentError: wrong # of arguments (1 for 2)"},
        Case{"Window.new.x = 'a'", "error: TypeError: no implicit conversion of String into Integer"},
        Case{"Window.new.width = 2**31", "error: RangeError: integer 2147483648 too big to convert to `int'"},
        Case{"Window.new.clone", "error: TypeError: can't clone Window"},
        Case{"Window.new.dup", "error: TypeError: can't dup Window"},
        Case{"v = Viewport.new(0, 0, 10, 10); Window.new(v).viewport.equal?(v)", "true"},
        Case{"w = Window.new; w.dispose; w.x", "error: MarlError: disposed window"},
        Case{"w = Window.new; w.dispose; w.cursor_rect", "error: MarlError: disposed window"},
        Case{"w = Window.new; w.dispose; w.windowskin", "error: MarlError: disposed window"},
        Case{"w = Window.new; w.dispose; w.update", "error: MarlError: disposed window"},
        Case{"w = Window.new; w.dispose; w.cursor_rect = Rect.new(0, 0, 1, 1)", "error: MarlError: disposed window"},
        Case{"w = Window.new; w.dispose; w.dispose; [w.disposed?, w.dispose]", "[true, nil]"},
        // The own cursor rectangle keeps working on a disposed window.
        Case{"w = Window.new; r = w.cursor_rect; w.dispose; r.set(1, 2, 3, 4); r.to_s", "\"(1, 2, 3, 4)\""},
        Case{"v = Viewport.new(0, 0, 10, 10); w = Window.new(v); v.dispose; "
             "[w.disposed?, (w.x rescue $!.message)]",
             "[true, \"disposed window\"]"},
        Case{"w = Window.new; w.width = 160; w.height = 96; w.windowskin = Bitmap.new(192, 128); "
             "w.contents = Bitmap.new(400, 300); w.cursor_rect.set(0, 0, 40, 32); w.active = false; "
             "w.pause = true; 40.times { w.update }; w.ox = 2**31 - 1; w.oy = -2**31; w.width = -1; w.update",
             "nil"}));

// `autotiles` returns the same object on every call, even after dispose, but indexing it then
// raises. Indices outside 0..6, including 2**70, read nil, and a write to 7 is dropped. `map_data`
// and `priorities` refuse nil once a table is set, whereas `flash_data` takes nil at any time. A
// failed assignment leaves the earlier table in place. In the last row the map shrinks to 2x2x1
// after 50 updates, and the next update must cope.
INSTANTIATE_TEST_SUITE_P(
    Tilemap, WindowTilemapScript,
    ::testing::Values(
        Case{"t = Tilemap.new; [t.tileset, t.map_data, t.flash_data, t.priorities, t.visible, t.ox, t.oy, "
             "t.viewport, t.disposed?, t.autotiles.class, t.autotiles[0], t.autotiles.equal?(t.autotiles)]",
             "[nil, nil, nil, nil, true, 0, 0, nil, false, TilemapAutotiles, nil, true]"},
        Case{"t = Tilemap.new; b = Bitmap.new(256, 64); t.tileset = b; t.autotiles[3] = b; "
             "[t.tileset.equal?(b), t.autotiles[3].equal?(b), t.autotiles[2], t.autotiles[7], t.autotiles[-1]]",
             "[true, true, nil, nil, nil]"},
        Case{"t = Tilemap.new; [t.autotiles.send(:[]=, 7, Bitmap.new(1, 1)), t.autotiles[7]]", "[nil, nil]"},
        Case{"t = Tilemap.new; t.autotiles[2**70]", "nil"},
        Case{"t = Tilemap.new; t.autotiles['a']", "error: TypeError: no implicit conversion of String into Integer"},
        Case{"Tilemap.new.autotiles[0] = 5", "error: TypeError: can't convert Fixnum into Bitmap"},
        Case{"Tilemap.new.tileset = 5", "error: TypeError: can't convert Fixnum into Bitmap"},
        Case{"t = Tilemap.new; t.tileset = Bitmap.new(4, 4); t.tileset = nil; t.tileset", "nil"},
        // map_data= and priorities= take no nil once something was set.
        Case{"t = Tilemap.new; t.map_data = nil; t.priorities = nil; [t.map_data, t.priorities]", "[nil, nil]"},
        Case{"t = Tilemap.new; t.map_data = Table.new(3, 3); t.map_data = nil",
             "error: TypeError: can't convert NilClass into Table"},
        Case{"t = Tilemap.new; t.priorities = Table.new(3); t.priorities = nil",
             "error: TypeError: can't convert NilClass into Table"},
        Case{"t = Tilemap.new; m = Table.new(3, 3); t.map_data = m; (t.map_data = 5) rescue nil; t.map_data.equal?(m)",
             "true"},
        Case{"Tilemap.new.map_data = Bitmap.new(1, 1)", "error: TypeError: can't convert Bitmap into Table"},
        Case{"t = Tilemap.new; f = Table.new(2, 2); t.flash_data = f; a = t.flash_data.equal?(f); t.flash_data = nil; "
             "[a, t.flash_data]",
             "[true, nil]"},
        Case{"Tilemap.new.flash_data = 1", "error: TypeError: can't convert Fixnum into Table"},
        Case{"t = Tilemap.new; [t.send(:visible=, nil), t.visible, t.send(:visible=, 3), t.visible]",
             "[nil, false, 3, true]"},
        Case{"t = Tilemap.new; t.ox = -7.5; t.oy = 2**31 - 1; [t.ox, t.oy]", "[-7, 2147483647]"},
        Case{"Tilemap.new(1)", "error: TypeError: can't convert Fixnum into Viewport"},
        Case{"Tilemap.new(nil, 2)", "error: ArgumentError: wrong # of arguments (1 for 2)"},
        Case{"Tilemap.new.clone", "error: TypeError: can't clone Tilemap"},
        Case{"TilemapAutotiles.new", "error: TypeError: allocator undefined for TilemapAutotiles"},
        Case{"t = Tilemap.new; t.dispose; t.ox", "error: MarlError: disposed tilemap"},
        Case{"t = Tilemap.new; t.dispose; t.map_data", "error: MarlError: disposed tilemap"},
        Case{"t = Tilemap.new; a = t.autotiles; t.dispose; [t.autotiles.equal?(a), t.disposed?]", "[true, true]"},
        Case{"t = Tilemap.new; t.dispose; t.autotiles[0]", "error: MarlError: disposed tilemap"},
        Case{"t = Tilemap.new; t.dispose; t.autotiles[9] = nil", "error: MarlError: disposed tilemap"},
        Case{"v = Viewport.new(0, 0, 10, 10); t = Tilemap.new(v); v.dispose; [t.disposed?, t.viewport]",
             "error: MarlError: disposed tilemap"},
        Case{"v = Viewport.new(0, 0, 10, 10); t = Tilemap.new(v); v.dispose; t.disposed?", "true"},
        Case{"t = Tilemap.new; m = Table.new(20, 15, 3); 20.times { |i| m[i, i % 15, 0] = 48 + i * 17 }; "
             "t.map_data = m; t.priorities = Table.new(400); t.flash_data = Table.new(20, 15); "
             "t.tileset = Bitmap.new(256, 256); 7.times { |i| t.autotiles[i] = Bitmap.new(96 * (i + 1), 128) }; "
             "t.ox = -2**31; t.oy = 2**31 - 1; 50.times { t.update }; m.resize(2, 2, 1); t.update; t.ox",
             "-2147483648"}));

// The engine objects behind the last records made.
CKvWindow* LastWindow() {
  // Stays nullptr when there are no records; otherwise holds the window of whichever record
  // `ForEach` visits last.
  CKvWindow* found = nullptr;
  WindowRecords().ForEach([&found](WindowRecord* r) { found = r->window; });
  return found;
}
// Same walk as `LastWindow`, over the tilemap records.
CKvTilemap* LastTilemap() {
  CKvTilemap* found = nullptr;
  TilemapRecords().ForEach([&found](TilemapRecord* r) { found = r->tilemap; });
  return found;
}

// The tests below use the shared Ruby environment, so globals such as `$w` and `$t` outlive each
// test until they are cleared further down.
TEST(WindowBinding, SettersReachTheEngineWindow) {
  Eval("$w = Window.new; $w.x = 10; $w.y = 20; $w.width = 160; $w.height = 96; $w.z = 50; $w.ox = 3; "
       "$w.oy = 4; $w.opacity = 200; $w.back_opacity = 100; $w.contents_opacity = 50; $w.stretch = false; "
       "$w.cursor_rect = Rect.new(5, 6, 40, 30)");
  CKvWindow* w = LastWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->x(), 10);
  EXPECT_EQ(w->back_sprite()->GetX(), 10);
  EXPECT_EQ(w->back_surface()->GetWidth(), 160);
  EXPECT_EQ(w->back_sprite()->GetZ(), 50);
  // With z = 50 the container sprite sits two above the back sprite, at 52.
  EXPECT_EQ(w->container_sprite()->GetZ(), 52);
  // The back sprite's blend opacity multiplies opacity by back_opacity over 255: 200 * 100 / 255
  // gives 78 in integer arithmetic.
  EXPECT_EQ(w->back_sprite()->GetBlt().opacity, 200u * 100u / 255u);
  EXPECT_FALSE(w->stretch());
  EXPECT_EQ(w->cursor_rect().left, 5);
  // The engine keeps the cursor rect as edges, so right is left plus width: 5 + 40 = 45.
  EXPECT_EQ(w->cursor_rect().right, 45);
  EXPECT_EQ(w->cursor_surface()->GetWidth(), 40);
  EXPECT_EQ(w->cursor_sprite()->GetX(), 21);
  // Changing the own rectangle in place moves or redraws the cursor.
  const int builds = w->cursor_builds();
  Eval("$w.cursor_rect.x = 8");
  // Moving the rect's x from 5 to 8 moves the sprite by the same 3 pixels (21 to 24) and does not
  // rebuild the cursor surface. Only the width change below rebuilds it.
  EXPECT_EQ(w->cursor_sprite()->GetX(), 24);
  EXPECT_EQ(w->cursor_builds(), builds);
  Eval("$w.cursor_rect.width = 10");
  EXPECT_EQ(w->cursor_surface()->GetWidth(), 10);
  EXPECT_EQ(w->cursor_builds(), builds + 1);
  // The same skin again does nothing at all; nil is always passed on.
  Eval("$skin = Bitmap.new(192, 128); $w.windowskin = $skin");
  // Counts surface rebuilds: reassigning the same skin adds none, while each nil assignment adds
  // one, even when the skin is already nil.
  const int surfaces = w->surface_builds();
  Eval("$w.windowskin = $skin");
  EXPECT_EQ(w->surface_builds(), surfaces);
  Eval("$w.windowskin = nil; $w.windowskin = nil");
  EXPECT_EQ(w->surface_builds(), surfaces + 2);
  EXPECT_EQ(w->windowskin(), nullptr);
  // A disposed bitmap counts as none on the engine side.
  Eval("$gone = Bitmap.new(4, 4); $gone.dispose; $w.contents = $gone");
  // The script side still returns the disposed bitmap (see the table row above), yet the engine
  // window is handed no surface.
  EXPECT_EQ(w->contents(), nullptr);
}

// One contents bitmap is shared by two windows. Disposing it must clear both the engine pointer
// and the contents sprite's surface. The windows stay alive, and `update` and a resize afterwards
// must not touch the freed surface.
TEST(WindowBinding, DisposedBitmapLetsGoOfWindows) {
  Eval("$skin = Bitmap.new(192, 128); $c = Bitmap.new(300, 300); $w = Window.new; $w.width = 100; "
       "$w.height = 80; $w.windowskin = $skin; $w.contents = $c; $w2 = Window.new; $w2.contents = $c");
  CKvWindow* w = LastWindow();
  EXPECT_EQ(w->contents(), w->contents_sprite()->GetSurface());
  Eval("$c.dispose");
  EXPECT_EQ(w->contents(), nullptr);
  EXPECT_EQ(w->contents_sprite()->GetSurface(), nullptr);
  Eval("$skin.dispose");
  // Script-side getters keep returning the disposed bitmap objects and the window itself is not
  // disposed.
  EXPECT_EQ(Inspect("[$w.contents.equal?($c), $w.windowskin.equal?($skin), $w.disposed?]"), "[true, true, false]");
  Eval("$w.update; $w.width = 120");
  EXPECT_EQ(Inspect("$w2.contents.disposed?"), "true");
}

TEST(WindowBinding, FollowsItsViewport) {
  Eval("$v = Viewport.new(10, 10, 300, 200); $w = Window.new($v); $w.x = 40; $w.y = 30");
  CKvWindow* w = LastWindow();
  // The engine window's parent node must resolve to a viewport, which only happens when it was
  // created with one.
  EXPECT_EQ(w->parent(), CKvViewport::FromNode(w->parent()));
  Eval("$v.ox = 15; $v.oy = -5");
  // Coordinates stay relative to the viewport and only its origin shifts them: x 40 - 15 = 25 and
  // y 30 - (-5) = 35. The viewport's own position (10, 10) is not added here.
  EXPECT_EQ(w->back_sprite()->GetX(), 25);
  EXPECT_EQ(w->container_sprite()->GetY(), 35);
  Eval("$v.dispose");
  // Disposing the viewport takes the engine window out of the live list as well.
  EXPECT_FALSE(CKvWindow::Live().Contains(w));
}

TEST(TilemapBinding, SettersReachTheEngineTilemap) {
  Eval("$t = Tilemap.new; $m = Table.new(10, 8, 3); $t.map_data = $m; $p = Table.new(500); $t.priorities = $p; "
       "$ts = Bitmap.new(256, 96); $t.tileset = $ts; $a = Bitmap.new(96, 128); $t.autotiles[4] = $a; "
       "$t.ox = 40; $t.oy = -40");
  CKvTilemap* t = LastTilemap();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->map_data()->xsize(), 10);
  EXPECT_EQ(t->priorities()->count(), 500);
  EXPECT_NE(t->tileset(), nullptr);
  EXPECT_NE(t->autotile(4), nullptr);
  // The expected values fit 32-pixel tiles: 40 / 32 rounds down to column 1, and -40 gives row -2,
  // which wraps with the map's 8 rows to 6.
  EXPECT_EQ(t->origin_column(), 1);
  EXPECT_EQ(t->origin_row(), 6);
  // The shared blank surface stands in for slots never set.
  ASSERT_NE(CurrentGameHost(), nullptr);
  // A slot never assigned reads as the host's shared blank surface, while a slot explicitly set to
  // nil reads as nullptr (checked below).
  EXPECT_EQ(t->autotile(0), CurrentGameHost()->empty_surface());
  // A fully transparent new bitmap's tiles are classified so.
  EXPECT_EQ(t->tile_class(384), CKvTilemap::kTransparent);
  Eval("$t.tileset = nil; $t.autotiles[4] = nil");
  EXPECT_EQ(t->tileset(), nullptr);
  EXPECT_EQ(t->autotile(4), nullptr);
  Eval("$t.update; $t.update");
  // Each `update` advances the animation counter by exactly one.
  EXPECT_EQ(t->animation_counter(), 2u);
  Eval("$t.visible = false");
  EXPECT_FALSE(t->ground_sprite()->IsVisible());
  EXPECT_FALSE(t->layer_sprite(20)->IsVisible());
}

// One bitmap fills the tileset and autotile slots 0 and 6. Its disposal clears all three engine
// pointers, while slot 1, holding a different bitmap, keeps its surface.
TEST(TilemapBinding, DisposedBitmapLeavesTheSlotsThatUseIt) {
  Eval("$b = Bitmap.new(256, 64); $t = Tilemap.new; $t.tileset = $b; $t.autotiles[0] = $b; "
       "$t.autotiles[6] = $b; $t.autotiles[1] = Bitmap.new(96, 128)");
  CKvTilemap* t = LastTilemap();
  Eval("$b.dispose");
  EXPECT_EQ(t->tileset(), nullptr);
  EXPECT_EQ(t->autotile(0), nullptr);
  EXPECT_EQ(t->autotile(6), nullptr);
  EXPECT_NE(t->autotile(1), nullptr);
  // The script side still reports the disposed bitmap in both places.
  EXPECT_EQ(Inspect("[$t.tileset.equal?($b), $t.autotiles[0].equal?($b)]"), "[true, true]");
}

TEST(TilemapBinding, SetPixelOnTheTilesetShowsInTheNextDraw) {
  // set_pixel gives displays no change notice, but the ground's kept cells
  // must not go on showing the old pixel.
  Eval("$ts = Bitmap.new(256, 32); $ts.fill_rect(0, 0, 256, 32, Color.new(10, 20, 30)); "
       "$m = Table.new(21, 16); 21.times { |x| 16.times { |y| $m[x, y] = 385 } }; "
       "$t = Tilemap.new; $t.tileset = $ts; $t.map_data = $m");
  CKvTilemap* t = LastTilemap();
  ASSERT_NE(t, nullptr);
  auto target = std::make_unique<engine::CNxSurface>(32);
  ASSERT_TRUE(target->Create(64, -64));
  const engine::NxRect area{0, 0, 64, 64};
  // Every cell of the 21x16 map uses tile 385, and the ground sprite is drawn into a 64x64 area.
  t->ground_sprite()->Draw(target.get(), area);
  // Pixel (5, 7) shows the fill colour 10, 20, 30 as 0x000A141E, with the alpha byte 0 in the
  // drawn result.
  EXPECT_EQ(target->Row32(7)[5], 0x000A141Eu);
  Eval("$ts.set_pixel(37, 7, Color.new(1, 2, 3))");
  t->ground_sprite()->Draw(target.get(), area);
  // Tileset x 37 is offset 5 inside the 32..63 column the tile is cut from. Since cells repeat
  // every 32 pixels, the change shows at both x 5 and x 37, while row 8 keeps the fill.
  EXPECT_EQ(target->Row32(7)[5], 0x00010203u);
  EXPECT_EQ(target->Row32(7)[37], 0x00010203u);
  EXPECT_EQ(target->Row32(8)[5], 0x000A141Eu);
}

TEST(TilemapBinding, FollowsItsViewport) {
  Eval("$v = Viewport.new(0, 0, 640, 480); $t = Tilemap.new($v); $t.map_data = Table.new(20, 20)");
  CKvTilemap* t = LastTilemap();
  Eval("$v.oy = 100");
  // 100 / 32 rounds down to row 3, so the viewport's oy reaches the tilemap origin.
  EXPECT_EQ(t->origin_row(), 3);
  Eval("$v.dispose");
  EXPECT_FALSE(CKvTilemap::Live().Contains(t));
  // The script object reads as disposed after its viewport goes, matching the engine object
  // leaving the live list.
  EXPECT_EQ(Inspect("$t.disposed?"), "true");
}

// Tables the collector frees leave the tilemaps that read them: a tilemap a
// script dropped together with its map may be drawn until it is freed too.
[[gnu::noinline]] std::vector<std::unique_ptr<CKvTilemap>> TilemapsOnCollectableTables() {
  // These engine tilemaps are built directly, without script objects or records, so only the
  // tables' own lifetime can clear their pointers. The noinline function gives the Ruby values
  // handled here a stack frame apart from the test's, making it less likely they are still found
  // by the conservative scan.
  std::vector<std::unique_ptr<CKvTilemap>> tilemaps;
  Eval("$tables = Array.new(50) { Table.new(4, 4) }");
  for (int i = 0; i < 50; ++i) {
    auto t = std::make_unique<CKvTilemap>(nullptr, nullptr);
    const types::Table* table = types::TableOrNull(Eval("$tables[" + std::to_string(i) + "]"));
    // The same table serves as map, priorities and flash data, so collecting it must clear all
    // three pointers together.
    t->SetMapData(table);
    t->SetPriorities(table);
    t->SetFlashData(table);
    tilemaps.push_back(std::move(t));
  }
  // Drops the only script reference to the 50 tables.
  Eval("$tables = nil");
  return tilemaps;
}

TEST(TilemapBinding, CollectedTablesLeaveTheTilemapsThatReadThem) {
  auto tilemaps = TilemapsOnCollectableTables();
  Eval("GC.start");
  int released = 0;
  for (const auto& t : tilemaps) {
    // A cleared map pointer marks a table the collector freed; the other two pointers shared that
    // table and must be clear as well.
    if (t->map_data() == nullptr) {
      ++released;
      EXPECT_EQ(t->priorities(), nullptr);
      EXPECT_EQ(t->flash_data(), nullptr);
    }
  }
  // Conservative stack scanning may keep a few alive.
  EXPECT_GT(released, 40);
}

TEST(WindowTilemapBinding, ResetDisposalLeavesOnlyDisposedShells) {
  Eval("$keep = [Window.new, Tilemap.new, Viewport.new(0, 0, 4, 4)]; $inner = Window.new($keep[2]); "
       "$inner_map = Tilemap.new($keep[2]); $keep[0].contents = Bitmap.new(4, 4)");
  EXPECT_GT(CKvWindow::Live().size(), 0u);
  EXPECT_GT(CKvTilemap::Live().size(), 0u);
  // Disposes every window, tilemap and viewport at once, including those created inside a
  // viewport.
  DisposeAllGameObjects();
  EXPECT_EQ(CKvWindow::Live().size(), 0u);
  EXPECT_EQ(CKvTilemap::Live().size(), 0u);
  EXPECT_EQ(Inspect("[$keep[0].disposed?, $keep[1].disposed?, $inner.disposed?, $inner_map.disposed?]"),
            "[true, true, true, true]");
  EXPECT_EQ(Inspect("($keep[0].x rescue $!.message)"), "\"disposed window\"");
  EXPECT_EQ(Inspect("($keep[1].ox rescue $!.message)"), "\"disposed tilemap\"");
  // After reset disposal even the `contents` getter raises, unlike a plain bitmap disposal, which
  // leaves the window readable.
  EXPECT_EQ(Inspect("($keep[0].contents rescue $!.message)"), "\"disposed window\"");
}

TEST(WindowTilemapBinding, CollectedObjectsLeaveTheirLists) {
  // Clears every global left by the earlier tests and collects, so the baseline counts below hold
  // only what is still reachable.
  Eval("$keep = nil; $inner = nil; $inner_map = nil; $w = $w2 = $t = $v = $b = $c = $skin = nil; GC.start");
  const size_t windows = WindowRecords().size(), tilemaps = TilemapRecords().size();
  // Creates 100 windows and 100 tilemaps with no reference kept, all sharing one map table that is
  // dropped afterwards.
  Eval("m = Table.new(5, 5); 100.times { Window.new.width = 64; t = Tilemap.new; t.map_data = m }; m = nil");
  // Before collection each unreferenced object still has its record.
  EXPECT_GE(WindowRecords().size(), windows + 100);
  Eval("GC.start");
  // Conservative stack scanning may keep a few alive.
  EXPECT_LT(WindowRecords().size(), windows + 20);
  EXPECT_LT(TilemapRecords().size(), tilemaps + 20);
  EXPECT_LT(CKvWindow::Live().size(), 20u);
  EXPECT_LT(CKvTilemap::Live().size(), 20u);
}

}  // namespace
}  // namespace marl::graphics::test
