// Windows and tilemaps in generated games: a message window over a map
// scrolled for 60 frames, with animated water, tree tops above a
// character, a flashing cell and a blinking cursor, checked in the
// player's screenshot; resets that dispose kept windows and tilemaps; a
// map Table resized and bitmaps disposed while they are shown.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game_runner.h"

namespace marl::test {
namespace {

GameRun RunScript(const std::string& text, std::map<std::string, std::string> env = {}) {
  GameSpec spec;
  spec.sections = {{0, "Main", text}};
  spec.env = std::move(env);
  return RunGame(spec);
}

// The scene, also a small demo of what a game does with these classes.
const char kMapAndMessageScene[] = R"(
# Tileset: 16 tiles of 32 x 32 in two rows; tile n is (n * 15, 100, 200 - n * 10)
# with a 2-pixel rim of (n * 8, 50, 100 - n * 5). Tile 15 is a tree top:
# transparent around a green square.
tileset = Bitmap.new(256, 64)
16.times do |n|
  x = (n % 8) * 32; y = (n / 8) * 32
  tileset.fill_rect(x, y, 32, 32, Color.new(n * 8, 50, 100 - n * 5))
  tileset.fill_rect(x + 2, y + 2, 28, 28, Color.new(n * 15, 100, 200 - n * 10))
end
tileset.fill_rect(224, 32, 32, 32, Color.new(0, 0, 0, 0))
tileset.fill_rect(228, 36, 24, 24, Color.new(30, 150, 50))

# Water: an autotile of two frames, a light rim on the pieces of its edges.
water = Bitmap.new(192, 128)
water.fill_rect(0, 0, 96, 128, Color.new(30, 80, 200))
water.fill_rect(96, 0, 96, 128, Color.new(50, 110, 230))
[0, 96].each { |f| water.fill_rect(f, 32, 32, 2, Color.new(200, 220, 255)) }

map = Table.new(40, 30, 3)
40.times do |x|
  30.times do |y|
    map[x, y, 0] = 384 + (x + 2 * y) % 15
    map[x, y, 0] = 48 if x >= 10 && x < 18 && y >= 5 && y < 11
    map[x, y, 2] = 384 + 15 if x % 7 == 3 && y % 5 == 2
  end
end
priorities = Table.new(400)
priorities[384 + 15] = 1
flash = Table.new(40, 30)
flash[12, 12] = 0xF80

tilemap = Tilemap.new
tilemap.tileset = tileset
tilemap.autotiles[0] = water
tilemap.map_data = map
tilemap.priorities = priorities
tilemap.flash_data = flash

hero = Sprite.new
hero.bitmap = Bitmap.new(32, 48)
hero.bitmap.fill_rect(0, 0, 32, 48, Color.new(230, 40, 40))
hero.x = 304; hero.y = 180; hero.z = hero.y + 48

# The window skin, painted piece by piece.
skin = Bitmap.new(192, 128)
skin.fill_rect(0, 0, 128, 128, Color.new(20, 30, 90, 220))
skin.fill_rect(128, 0, 64, 64, Color.new(220, 220, 240))
skin.fill_rect(144, 16, 32, 32, Color.new(0, 0, 0, 0))
skin.fill_rect(152, 16, 16, 8, Color.new(255, 200, 0))
skin.fill_rect(152, 40, 16, 8, Color.new(255, 200, 0))
skin.fill_rect(128, 64, 32, 32, Color.new(255, 255, 255, 160))
skin.fill_rect(130, 66, 28, 28, Color.new(255, 255, 255, 60))
skin.fill_rect(160, 64, 16, 16, Color.new(255, 0, 0))
skin.fill_rect(176, 64, 16, 16, Color.new(0, 255, 0))
skin.fill_rect(160, 80, 16, 16, Color.new(0, 0, 255))
skin.fill_rect(176, 80, 16, 16, Color.new(255, 255, 0))

window = Window.new
window.windowskin = skin
window.x = 0; window.y = 320; window.width = 640; window.height = 160
window.z = 200
window.back_opacity = 200
window.contents = Bitmap.new(608, 128)
window.contents.font.size = 22
window.contents.draw_text(0, 0, 608, 32, "Marl: a message window over a scrolling map")
window.contents.draw_text(0, 32, 608, 32, "The water moves, the trees stand in front.")
window.contents.draw_text(0, 64, 608, 32, "Choose:", 0)
window.cursor_rect.set(0, 96, 200, 32)
window.contents.draw_text(8, 96, 192, 32, "Go on")
window.pause = true

60.times do |i|
  tilemap.ox = i * 2
  tilemap.oy = i
  tilemap.update
  window.update
  Graphics.update
end
)";

// What the scene's map shows at screen (x, y) above the window, with the
// tilemap at (118, 59) and the animation counter at 60.
uint32_t MapPixel(int x, int y) {
  const int ax = x + 118, ay = y + 59;
  const int mx = (ax / 32) % 40, my = (ay / 32) % 30;
  const int u = ax % 32, v = ay % 32;
  if (mx >= 10 && mx < 18 && my >= 5 && my < 11) return 0x326EE6;  // water, second frame
  const int n = (mx + 2 * my) % 15;
  const bool rim = u < 2 || v < 2 || u >= 30 || v >= 30;
  const uint32_t r = rim ? n * 8 : n * 15, g = rim ? 50 : 100, b = rim ? 100 - n * 5 : 200 - n * 10;
  return r << 16 | g << 8 | b;
}

bool UnderTree(int x, int y) {
  const int ax = x + 118, ay = y + 59;
  return (ax / 32) % 7 == 3 && (ay / 32) % 5 == 2;
}

TEST(WindowsTilemapsGame, MessageWindowOverAScrollingMap) {
  GameRun run = RunScript(kMapAndMessageScene, {{"MARL_SCREENSHOT", "scene.png"}});
  ASSERT_EQ(run.result, 0) << run.stderr_text;
  const Screenshot shot = ReadScreenshot(run.folder + "/scene.png");
  ASSERT_EQ(shot.width, 640);
  ASSERT_EQ(shot.height, 480);
  // The map wherever neither the hero, a tree top, the flashing cell nor
  // the window covers it.
  int checked = 0;
  for (int y = 0; y < 320; y += 7) {
    for (int x = 0; x < 640; x += 11) {
      if (x >= 304 && x < 336 && y >= 180 && y < 228) continue;
      if (UnderTree(x, y) || ((x + 118) / 32 == 12 && (y + 59) / 32 == 12)) continue;
      ASSERT_EQ(shot.At(x, y), MapPixel(x, y)) << x << ", " << y;
      ++checked;
    }
  }
  EXPECT_GT(checked, 1500);
  // The hero stands on the map.
  EXPECT_EQ(shot.At(310, 184), 0xE62828u);
  // The window's frame corner, and the pause sign in its fourth frame
  // (counter 60) at the bottom centre.
  EXPECT_EQ(shot.At(1, 321), 0xDCDCF0u);
  EXPECT_EQ(shot.At(320, 472), 0xFFFF00u);
  // Text in the first line of the contents: white on the window's back.
  int bright = 0;
  for (int y = 336; y < 368; ++y) {
    for (int x = 16; x < 400; ++x) bright += shot.At(x, y) == 0xFFFFFFu ? 1 : 0;
  }
  EXPECT_GT(bright, 100);
}

TEST(WindowsTilemapsGame, ResetDisposesKeptWindowsAndTilemaps) {
  GameSpec spec;
  spec.sections = {{0, "Main",
                    "$runs = ($runs || 0) + 1\n"
                    "if $runs == 1\n"
                    "  $skin = Bitmap.new(192, 128)\n"
                    "  $skin.fill_rect($skin.rect, Color.new(255, 255, 255))\n"
                    "  $w = Window.new\n"
                    "  $w.windowskin = $skin\n"
                    "  $w.width = 640; $w.height = 480\n"
                    "  $view = Viewport.new(0, 0, 640, 480)\n"
                    "  $t = Tilemap.new($view)\n"
                    "  $t.map_data = Table.new(30, 30)\n"
                    "  loop { $w.update; $t.update; Graphics.update }\n"
                    "end\n"
                    "Graphics.update\n"
                    "p [$w.disposed?, ($w.x rescue $!.message), $t.disposed?, ($t.ox rescue $!.message), "
                    "$skin.disposed?, ($w.windowskin rescue $!.message), ($t.autotiles[0] rescue $!.message)]\n"}};
  spec.files["keys.txt"] = "3 down F12\n5 up F12\n";
  spec.env["MARL_INPUT_SCRIPT"] = "keys.txt";
  spec.env["MARL_SCREENSHOT"] = "after.png";
  GameRun run = RunGame(spec);
  EXPECT_EQ(run.result, 0) << run.stderr_text;
  ASSERT_EQ(run.boxes.size(), 1u) << run.stderr_text;
  EXPECT_EQ(run.boxes[0], "[true, \"disposed window\", true, \"disposed tilemap\", true, \"disposed window\", "
                          "\"disposed tilemap\"]");
  const Screenshot shot = ReadScreenshot(run.folder + "/after.png");
  ASSERT_EQ(shot.width, 640);
  for (int y = 0; y < 480; y += 37) {
    for (int x = 0; x < 640; x += 41) ASSERT_EQ(shot.At(x, y), 0u) << x << ", " << y;
  }
}

TEST(WindowsTilemapsGame, ResizedTablesAndDisposedBitmapsWhileShown) {
  // The game shrinks and grows the map while it is shown, and disposes the
  // tileset, an autotile, the skin and the contents between frames.
  GameRun run = RunScript(
      "tiles = Bitmap.new(256, 64); tiles.fill_rect(tiles.rect, Color.new(0, 200, 0))\n"
      "auto = Bitmap.new(96, 128); auto.fill_rect(auto.rect, Color.new(0, 0, 200))\n"
      "map = Table.new(50, 40, 3)\n"
      "50.times { |x| 40.times { |y| map[x, y, 0] = (x + y).even? ? 384 : 48 } }\n"
      "t = Tilemap.new; t.tileset = tiles; t.autotiles[0] = auto; t.map_data = map\n"
      "t.ox = 900; t.oy = 700\n"
      "w = Window.new; w.windowskin = Bitmap.new(192, 128); w.contents = Bitmap.new(100, 100)\n"
      "w.width = 200; w.height = 100\n"
      "Graphics.update\n"
      "map.resize(3, 2, 1); t.update; Graphics.update\n"
      "map.resize(60, 60, 3); Graphics.update; t.update; Graphics.update\n"
      "auto.dispose; w.contents.dispose; Graphics.update\n"
      "tiles.dispose; w.windowskin.dispose; w.update; t.update; Graphics.update\n"
      "map.resize(0, 0); t.update; Graphics.update\n"
      "p [t.tileset.disposed?, w.contents.disposed?, t.disposed?, w.disposed?]\n",
      {{"MARL_SCREENSHOT", "shot.png"}});
  EXPECT_EQ(run.result, 0) << run.stderr_text;
  ASSERT_EQ(run.boxes.size(), 1u) << run.stderr_text;
  EXPECT_EQ(run.boxes[0], "[true, true, false, false]");
  // The emptied map draws nothing; the window keeps its (transparent) back.
  const Screenshot shot = ReadScreenshot(run.folder + "/shot.png");
  ASSERT_EQ(shot.width, 640);
  EXPECT_EQ(shot.At(300, 300), 0u);
}

}  // namespace
}  // namespace marl::test
