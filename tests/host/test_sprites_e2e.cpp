// Sprites, viewports and planes in generated games: a scene of rotated,
// zoomed, mirrored and tinted sprites in a viewport over a plane, checked
// pixel by pixel in the player's screenshot; resets that leave nothing of
// the previous run on screen or in memory, 200 times over; objects dropped
// without dispose.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game_runner.h"

namespace marl::test {
namespace {

GameRun RunScript(const std::string& text, std::map<std::string, std::string> env = {},
                  std::map<std::string, std::string> files = {}) {
  GameSpec spec;
  spec.sections = {{0, "Main", text}};
  spec.env = std::move(env);
  spec.files = std::move(files);
  return RunGame(spec);
}

// The scene: a checkered plane scrolled by 8; a 64 × 32 picture (red left,
// green right) turned by 90° and zoomed 2×; a white square toned to cyan
// and coloured half blue; a yellow square turned by 45° about its centre; a
// viewport tinted half red holding a white square that its edges clip; the
// picture again, mirrored.
const char kScene[] = R"(
tile = Bitmap.new(32, 32)
light = Color.new(40, 40, 120); dark = Color.new(20, 20, 60)
tile.fill_rect(0, 0, 16, 16, light); tile.fill_rect(16, 16, 16, 16, light)
tile.fill_rect(16, 0, 16, 16, dark); tile.fill_rect(0, 16, 16, 16, dark)
plane = Plane.new
plane.bitmap = tile
plane.ox = 8
plane.z = -10

arrow = Bitmap.new(64, 32)
arrow.fill_rect(0, 0, 32, 32, Color.new(255, 0, 0))
arrow.fill_rect(32, 0, 32, 32, Color.new(0, 255, 0))
turned = Sprite.new
turned.bitmap = arrow
turned.x = 100; turned.y = 200
turned.zoom_x = 2; turned.zoom_y = 2
turned.angle = 90

white = Bitmap.new(100, 100)
white.fill_rect(white.rect, Color.new(255, 255, 255))
tinted = Sprite.new
tinted.bitmap = white
tinted.src_rect.set(0, 0, 40, 40)
tinted.x = 250; tinted.y = 50
tinted.tone = Tone.new(-255, 0, 0)
tinted.color = Color.new(0, 0, 255, 128)

yellow = Bitmap.new(40, 40)
yellow.fill_rect(yellow.rect, Color.new(255, 255, 0))
diamond = Sprite.new
diamond.bitmap = yellow
diamond.ox = 20; diamond.oy = 20
diamond.x = 480; diamond.y = 120
diamond.zoom_x = 1.5; diamond.zoom_y = 1.5
diamond.angle = 45

view = Viewport.new(300, 300, 200, 120)
view.color = Color.new(255, 0, 0, 128)
inside = Sprite.new(view)
inside.bitmap = white
inside.x = 150; inside.y = 50

mirrored = Sprite.new
mirrored.bitmap = arrow
mirrored.x = 20; mirrored.y = 400
mirrored.mirror = true

Graphics.update
)";

TEST(SpritesGame, SceneShowsInTheScreenshot) {
  GameRun run = RunScript(kScene, {{"MARL_SCREENSHOT", "scene.png"}});
  ASSERT_EQ(run.result, 0) << run.stderr_text;
  const Screenshot shot = ReadScreenshot(run.folder + "/scene.png");
  ASSERT_EQ(shot.width, 640);
  ASSERT_EQ(shot.height, 480);
  struct Expect {
    int x, y;
    uint32_t rgb;
    const char* what;
  } expectations[] = {
      {5, 5, 0x282878, "plane, light tile (scrolled by 8)"},
      {15, 5, 0x14143C, "plane, dark tile"},
      // Turned box (100, 72)-(164, 200): the red half at the bottom.
      {130, 190, 0xFF0000, "turned sprite, red half"},
      {130, 80, 0x00FF00, "turned sprite, green half"},
      {163, 199, 0xFF0000, "turned sprite, bottom right corner"},
      {164, 150, 0x14143C, "right of the turned sprite"},
      // Cyan (0, 255, 255) mixed with blue at F(128) = 129.
      {260, 60, 0x007EFF, "toned and coloured sprite"},
      {480, 120, 0xFFFF00, "turned yellow square, centre"},
      {480, 90, 0xFFFF00, "turned yellow square, top corner region"},
      {455, 95, 0x14143C, "beside the diamond's corner"},
      // The viewport's tint over the plane's dark tile and over white.
      {350, 310, 0x8A091D, "viewport tint over the plane"},
      {460, 360, 0xFF7E7E, "viewport tint over its sprite"},
      {510, 360, 0x282878, "right of the viewport"},
      {460, 425, 0x14143C, "below the viewport"},
      {30, 410, 0x00FF00, "mirrored sprite, green now left"},
      {70, 410, 0xFF0000, "mirrored sprite, red now right"},
  };
  for (const Expect& e : expectations) {
    EXPECT_EQ(shot.At(e.x, e.y), e.rgb) << e.what << " at " << e.x << ", " << e.y;
  }
}

TEST(SpritesGame, ResetLeavesNothingOfThePreviousRun) {
  GameSpec spec;
  spec.sections = {{0, "Main",
                    "$runs = ($runs || 0) + 1\n"
                    "if $runs == 1\n"
                    "  b = Bitmap.new(640, 480)\n"
                    "  b.fill_rect(b.rect, Color.new(255, 255, 255))\n"
                    "  $kept = Sprite.new\n"
                    "  $kept.bitmap = b\n"
                    "  $view = Viewport.new(0, 0, 640, 480)\n"
                    "  $plane = Plane.new($view)\n"
                    "  $plane.bitmap = b\n"
                    "  loop { Graphics.update }\n"
                    "end\n"
                    "Graphics.update\n"
                    "p [$kept.disposed?, ($kept.x rescue $!.message), $plane.disposed?, ($view.ox rescue $!.message), "
                    "$kept.bitmap.disposed?]\n"}};
  spec.files["keys.txt"] = "3 down F12\n5 up F12\n";
  spec.env["MARL_INPUT_SCRIPT"] = "keys.txt";
  spec.env["MARL_SCREENSHOT"] = "after.png";
  GameRun run = RunGame(spec);
  EXPECT_EQ(run.result, 0) << run.stderr_text;
  ASSERT_EQ(run.boxes.size(), 1u) << run.stderr_text;
  EXPECT_EQ(run.boxes[0], "[true, \"disposed sprite\", true, \"disposed viewport\", true]");
  const Screenshot shot = ReadScreenshot(run.folder + "/after.png");
  ASSERT_EQ(shot.width, 640);
  for (int y = 0; y < 480; y += 37) {
    for (int x = 0; x < 640; x += 41) ASSERT_EQ(shot.At(x, y), 0u) << x << ", " << y;
  }
}

// Every run makes bitmaps, rotated sprites, a viewport and a plane and keeps
// them in a global, as games keep their scenes; F12 resets the game 200
// times. The objects held at each reset are disposed, and the process's
// resident memory after the last reset is that after the twentieth.
TEST(SpritesGame, TwoHundredResetsDoNotGrowMemory) {
  if (kAddressSanitizer) GTEST_SKIP() << "resident memory is not measurable under the sanitizer quarantine";
  std::string keys;
  for (int k = 0; k < 200; ++k) {
    keys += std::to_string(10 * k + 5) + " down F12\n" + std::to_string(10 * k + 7) + " up F12\n";
  }
  GameSpec spec;
  spec.sections = {{0, "Main",
                    "def rss; File.read('/proc/self/status')[/VmRSS:\\s+(\\d+)/, 1].to_i; end\n"
                    "$runs = ($runs || 0) + 1\n"
                    "File.open('rss20.txt', 'w') { |f| f.write(rss.to_s) } if $runs == 21\n"
                    "if $runs > 200\n"
                    "  GC.start\n"
                    "  File.open('rss200.txt', 'w') { |f| f.write(rss.to_s) }\n"
                    "  p [$runs, $keep.size, $keep.all? { |o| o.respond_to?(:disposed?) ? o.disposed? : true }]\n"
                    "else\n"
                    "  $keep = []\n"
                    "  v = Viewport.new(0, 0, 320, 240)\n"
                    "  $keep << v\n"
                    "  20.times do |i|\n"
                    "    b = Bitmap.new(64, 64)\n"
                    "    b.fill_rect(b.rect, Color.new(255, 255, 255))\n"
                    "    s = Sprite.new(i.even? ? v : nil)\n"
                    "    s.bitmap = b\n"
                    "    s.angle = i * 10 + 5\n"
                    "    s.x = i * 20\n"
                    "    $keep << s << b\n"
                    "  end\n"
                    "  plane = Plane.new\n"
                    "  plane.bitmap = Bitmap.new(128, 128)\n"
                    "  $keep << plane\n"
                    "  loop { Graphics.update }\n"
                    "end\n"}};
  spec.files["keys.txt"] = keys;
  spec.env["MARL_INPUT_SCRIPT"] = "keys.txt";
  GameRun run = RunGame(spec);
  EXPECT_EQ(run.result, 0) << run.stderr_text;
  ASSERT_EQ(run.boxes.size(), 1u) << run.stderr_text;
  EXPECT_EQ(run.boxes[0], "[201, 42, true]");
  const long rss20 = std::stol("0" + ReadFile(run.folder + "/rss20.txt"));
  const long rss200 = std::stol("0" + ReadFile(run.folder + "/rss200.txt"));
  ASSERT_GT(rss20, 0);
  // Each run makes about 2 MB of pixels.
  EXPECT_LT(rss200 - rss20, 16 * 1024) << rss20 << " kB after 20 resets, " << rss200 << " kB after 200";
}

TEST(SpritesGame, DroppedSpriteStaysUntilCollected) {
  GameRun run = RunScript(
      "b = Bitmap.new(16, 16)\n"
      "b.fill_rect(b.rect, Color.new(255, 255, 255))\n"
      "s = Sprite.new\n"
      "s.bitmap = b\n"
      "s = nil\n"
      "Graphics.update\n"
      "GC.start\n"
      "Graphics.update\n",
      {{"MARL_SCREENSHOT", "shot.png"}, {"MARL_FRAME_LIMIT", "1"}});
  // The frame limit ends the game after the first update: the dropped
  // sprite is still shown then.
  EXPECT_EQ(ReadScreenshot(run.folder + "/shot.png").At(5, 5), 0xFFFFFFu);
  GameRun collected = RunScript(
      "def show\n  b = Bitmap.new(16, 16)\n  b.fill_rect(b.rect, Color.new(255, 255, 255))\n"
      "  s = Sprite.new\n  s.bitmap = b\n  nil\nend\n"
      "show\n"
      "Graphics.update\n"
      "GC.start\n"
      "Graphics.update\n",
      {{"MARL_SCREENSHOT", "shot.png"}});
  EXPECT_EQ(collected.result, 0) << collected.stderr_text;
  EXPECT_EQ(ReadScreenshot(collected.folder + "/shot.png").At(5, 5), 0u);
}

}  // namespace
}  // namespace marl::test
