// Saga::Cache, Saga::Sprite and Saga::Weather in generated games: every
// cache method and key form against picture files in the game folder; the
// battle effects, damage pop, blinking and cell animations traced frame by
// frame and compared with the formulas written out here; flashes, sounds and
// the shared use counts of animation bitmaps; the weather's bitmaps, drop
// counts and drop movement; damage colours and falling rain on the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "../sound/sound_test_util.h"
#include "game_runner.h"

namespace marl::test {
namespace {

// A 24-bit BMP file; colour(x, y) gives 0xRRGGBB, y counted from the top.
template <typename ColourAt>
std::string Bmp(int width, int height, ColourAt colour) {
  // BMP rows hold 3 bytes per pixel, padded to a multiple of 4. Width 2 gives 6 bytes, rounded up
  // to 8; width 256 gives 768 with no padding.
  const int stride = (width * 3 + 3) & ~3;
  // 54 bytes of headers precede the pixels: 14 for the file header and 40 for the info header. The
  // string starts zeroed, so every header field not written below, such as compression, is 0.
  std::string f(54 + static_cast<size_t>(stride) * height, '\0');
  auto put32 = [&](size_t at, uint32_t v) {
    // Writes v little-endian, lowest byte first, which is how BMP stores its numbers.
    for (int i = 0; i < 4; ++i) f[at + i] = static_cast<char>(v >> (8 * i));
  };
  f[0] = 'B';
  f[1] = 'M';
  // Header offsets: 2 holds the file size, 10 the start of the pixels, 14 the info header's size,
  // 18 and 22 width and height, 26 the plane count, 28 the bits per pixel.
  put32(2, static_cast<uint32_t>(f.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(width));
  put32(22, static_cast<uint32_t>(height));
  f[26] = 1;
  f[28] = 24;
  for (int y = 0; y < height; ++y) {
    // A positive height means rows are stored bottom-up, so picture row y goes to file row height
    // − 1 − y.
    char* row = f.data() + 54 + static_cast<size_t>(height - 1 - y) * stride;
    for (int x = 0; x < width; ++x) {
      const uint32_t c = colour(x, y);
      // Each pixel is written in blue, green, red order.
      row[x * 3] = static_cast<char>(c & 0xFF);
      row[x * 3 + 1] = static_cast<char>((c >> 8) & 0xFF);
      row[x * 3 + 2] = static_cast<char>((c >> 16) & 0xFF);
    }
  }
  return f;
}

// Turns the bytes of a generated sound into a file body for the game folder.
std::string WaveFile(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

GameRun RunScript(const std::string& text, std::map<std::string, std::string> files = {},
                  std::map<std::string, std::string> env = {}) {
  GameSpec spec;
  // The whole text becomes one section named Main. The files are written into the game folder and
  // env is set for the run.
  spec.sections = {{0, "Main", text}};
  spec.files = std::move(files);
  spec.env = std::move(env);
  return RunGame(spec);
}

// Runs a game whose boxes are the results; fails the test on a script error.
std::vector<std::string> Results(const std::string& text, std::map<std::string, std::string> files = {},
                                 std::map<std::string, std::string> env = {}) {
  GameRun run = RunScript(text, std::move(files), std::move(env));
  // On failure, the message carries the stderr and, if there is one, the last box.
  EXPECT_EQ(run.result, 0) << run.stderr_text << (run.boxes.empty() ? "" : run.boxes.back());
  return run.boxes;
}

int Clamp(int v, int lo, int hi) { return std::max(lo, std::min(hi, v)); }

// Helpers the games share: pixels as [r, g, b, a] and sprite state rows.
const char kGameHelpers[] = R"(
def px(b, x, y)
  c = b.get_pixel(x, y)
  [c.red.to_i, c.green.to_i, c.blue.to_i, c.alpha.to_i]
end
def white_bitmap(w, h)
  b = Bitmap.new(w, h)
  b.fill_rect(b.rect, Color.new(255, 255, 255))
  b
end
)";

// ---------------------------------------------------------------- cache

struct Folder {
  // The Saga::Cache method under test.
  const char* method;
  // The method's folder under Graphics/, used for the load_bitmap path it is compared with.
  const char* folder;
  // Whether the method takes a hue. Such methods are called with ('pic', 0), and only they are
  // checked for hue variants.
  bool hue;
};

// Thirteen folders; five of them take a hue: animation, battler, character, fog and panorama.
const Folder kFolders[] = {
    {"animation", "Animations", true},   {"autotile", "Autotiles", false},
    {"battleback", "Battlebacks", false}, {"battler", "Battlers", true},
    {"character", "Characters", true},   {"fog", "Fogs", true},
    {"gameover", "Gameovers", false},    {"icon", "Icons", false},
    {"panorama", "Panoramas", true},     {"picture", "Pictures", false},
    {"tileset", "Tilesets", false},      {"title", "Titles", false},
    {"windowskin", "Windowskins", false},
};

// A saturated colour of its own for each folder, so that a hue change shows.
uint32_t FolderColour(int i) { return (uint32_t(200 - 10 * i) << 16) | (uint32_t(20 + 5 * i) << 8) | 30; }

std::map<std::string, std::string> CacheFiles() {
  // Each folder gets a 2 × 2 pic.bmp in its own colour. Index 9, Pictures, is (110, 65, 30): red
  // 200 − 90, green 20 + 45, blue 30.
  std::map<std::string, std::string> files;
  for (int i = 0; i < 13; ++i) {
    const uint32_t c = FolderColour(i);
    files[std::string("Graphics/") + kFolders[i].folder + "/pic.bmp"] = Bmp(2, 2, [c](int, int) { return c; });
  }
  // A tileset of 8 × 2 tiles, each a gradient of its own.
  files["Graphics/Tilesets/ts.bmp"] = Bmp(256, 64, [](int x, int y) {
    // Red is the tile column × 30 plus x within the tile; green is the tile row × 100 plus y
    // within the tile. Pixel (40, 35), in column 1 and row 1, is (38, 103, 200).
    return (uint32_t((x / 32) * 30 + (x % 32)) << 16) | (uint32_t((y / 32) * 100 + (y % 32)) << 8) | 200u;
  });
  return files;
}

// For each method, a second call and load_bitmap with the folder's path must return the same
// object. Pixel (1, 1) must be the folder's colour, fully opaque.
TEST(SagaCache, EveryMethodLoadsFromItsFolderOnce) {
  std::string script = kGameHelpers;
  script += "out = []\n";
  for (const Folder& f : kFolders) {
    const std::string args = f.hue ? "('pic', 0)" : "('pic')";
    script += std::string("b = Saga::Cache.") + f.method + args + "\n" +
              "out << [b.equal?(Saga::Cache." + f.method + args + "), " +
              "b.equal?(Saga::Cache.load_bitmap('Graphics/" + f.folder + "/', 'pic')), px(b, 1, 1)]\n";
  }
  script += "p out\n";
  std::string expected = "[";
  for (int i = 0; i < 13; ++i) {
    const uint32_t c = FolderColour(i);
    if (i) expected += ", ";
    // The expected pixel is the folder colour split into red, green and blue, with alpha 255.
    expected += "[true, true, [" + std::to_string(c >> 16) + ", " + std::to_string((c >> 8) & 0xFF) + ", " +
                std::to_string(c & 0xFF) + ", 255]]";
  }
  expected += "]";
  const auto boxes = Results(script, CacheFiles());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], expected);
}

// For each hue method, hue 120 must give a different object from hue 0 and the same object when
// asked again. Its pixel must equal a clone of the base hue-changed by 120, and differ from the
// base.
TEST(SagaCache, HueVariantsAreSeparateBitmapsOfTheirOwn) {
  std::string script = kGameHelpers;
  script += "out = []\n";
  for (const Folder& f : kFolders) {
    if (!f.hue) continue;
    script += std::string("base = Saga::Cache.") + f.method + "('pic', 0)\n" +
              "h = Saga::Cache." + f.method + "('pic', 120)\n" +
              "ref = base.clone; ref.hue_change(120)\n" +
              "out << [h.equal?(base), h.equal?(Saga::Cache." + f.method + "('pic', 120)), " +
              "px(h, 0, 0) == px(ref, 0, 0), px(h, 0, 0) != px(base, 0, 0)]\n";
  }
  script += R"(
p out
# The variant survives the disposal of its base, which is loaded again.
h = Saga::Cache.fog('pic', 60)
base = Saga::Cache.fog('pic', 0)
base.dispose
again = Saga::Cache.fog('pic', 0)
p [Saga::Cache.fog('pic', 60).equal?(h), h.disposed?, again.equal?(base), again.disposed?, px(again, 0, 0) == px(Saga::Cache.fog('pic', 0), 1, 1)]
# A disposed variant is made again from its base.
h.dispose
h2 = Saga::Cache.fog('pic', 60)
p [h2.equal?(h), h2.disposed?, (px(h, 1, 1) rescue $!.class)]
)";
  const auto boxes = Results(script, CacheFiles());
  ASSERT_EQ(boxes.size(), 3u);
  // One row per hue folder, five in all.
  EXPECT_EQ(boxes[0], "[[false, true, true, true], [false, true, true, true], [false, true, true, true], "
                      "[false, true, true, true], [false, true, true, true]]");
  // The fog variant survives its base's disposal. The base is loaded again as a new live object
  // with the same pixel as the file.
  EXPECT_EQ(boxes[1], "[true, false, false, false, true]");
  // Reading a pixel of the disposed variant raises.
  EXPECT_EQ(boxes[2], "[false, false, MarlError]");
}

TEST(SagaCache, EmptyNamesDisposedBitmapsMissingFilesAndClear) {
  const auto boxes = Results(std::string(kGameHelpers) + R"(
e = Saga::Cache.picture('')
p [e.width, e.height, Saga::Cache.picture('').equal?(e), px(e, 0, 0), px(e, 31, 31)]
b = Saga::Cache.title('pic')
b.dispose
c = Saga::Cache.title('pic')
p [c.equal?(b), c.disposed?, Saga::Cache.title('pic').equal?(c)]
p((Saga::Cache.icon('nothing') rescue $!.class))
p((Saga::Cache.load_bitmap('Graphics/Icons/', 'nothing', 30) rescue $!.class))
old = Saga::Cache.picture('pic')
keep = Saga::Cache.battler('pic', 45)
Saga::Cache.clear
p [Saga::Cache.instance_variable_get(:@cache).empty?, Saga::Cache.picture('pic').equal?(old), old.disposed?,
   Saga::Cache.battler('pic', 45).equal?(keep)]
)",
                             CacheFiles());
  ASSERT_EQ(boxes.size(), 5u);
  // An empty name gives a 32 × 32 fully transparent bitmap, cached like any other.
  EXPECT_EQ(boxes[0], "[32, 32, true, [0, 0, 0, 0], [0, 0, 0, 0]]");
  // A disposed bitmap is loaded again as a new object, which then becomes the cached one.
  EXPECT_EQ(boxes[1], "[false, false, true]");
  // A missing file raises Errno::ENOENT, with or without a hue.
  EXPECT_EQ(boxes[2], "Errno::ENOENT");
  EXPECT_EQ(boxes[3], "Errno::ENOENT");
  // clear empties the cache without disposing what it held. Afterwards a plain picture and a hue
  // battler both come back as new objects.
  EXPECT_EQ(boxes[4], "[true, false, false, false]");
}

// Tile ids start at 384 and run eight to a row of the tileset. Id 393 is index 9: column 1, row 1,
// cut from (32, 32). Id 391 is index 7, cut from (224, 0).
TEST(SagaCache, TilesAreCutFromTheTilesetAndKeyedByNameIdAndHue) {
  const auto boxes = Results(std::string(kGameHelpers) + R"(
ts = Saga::Cache.tileset('ts')
def same_as(tile, ts, sx, sy)
  (0...32).all? { |y| (0...32).all? { |x| px(tile, x, y) == px(ts, sx + x, sy + y) } }
end
t = Saga::Cache.tile('ts', 384 + 9, 0)
p [t.width, t.height, same_as(t, ts, 32, 32), Saga::Cache.tile('ts', 393, 0).equal?(t)]
# Tile 391 is the last of the first row; tile 384 the first.
p [same_as(Saga::Cache.tile('ts', 391, 0), ts, 224, 0), same_as(Saga::Cache.tile('ts', 384, 0), ts, 0, 0)]
# With a hue: the cut tile, hue-changed; a key of its own.
h = Saga::Cache.tile('ts', 391, 40)
ref = Bitmap.new(32, 32)
ref.blt(0, 0, ts, Rect.new(224, 0, 32, 32))
ref.hue_change(40)
p [h.equal?(Saga::Cache.tile('ts', 391, 0)), (0...32).all? { |y| (0...32).all? { |x| px(h, x, y) == px(ref, x, y) } }]
# A disposed tile is cut again.
t.dispose
p [Saga::Cache.tile('ts', 393, 0).disposed?, same_as(Saga::Cache.tile('ts', 393, 0), ts, 32, 32)]
keys = Saga::Cache.instance_variable_get(:@cache).keys
p [keys.include?('Graphics/Tilesets/ts'), keys.include?(['ts', 393, 0]), keys.include?(['ts', 391, 40])]
Saga::Cache.fog('pic', 60)
p Saga::Cache.instance_variable_get(:@cache).keys.include?(['Graphics/Fogs/pic', 60])
)",
                             CacheFiles());
  ASSERT_EQ(boxes.size(), 6u);
  // A tile is 32 × 32, equal to its place in the tileset, and cached.
  EXPECT_EQ(boxes[0], "[32, 32, true, true]");
  EXPECT_EQ(boxes[1], "[true, true]");
  // A hue tile is not the hue-0 tile; it equals the cut tile hue-changed by 40.
  EXPECT_EQ(boxes[2], "[false, true]");
  // The disposed tile 393 is cut again as a live bitmap.
  EXPECT_EQ(boxes[3], "[false, true]");
  // Cache keys: the tileset by its path string, a tile by [name, id, hue], and a picture's hue
  // variant by [path, hue].
  EXPECT_EQ(boxes[4], "[true, true, true]");
  EXPECT_EQ(boxes[5], "true");
}

// A reset disposes every bitmap of the run, the cached ones too; the cache
// hands out fresh ones afterwards.
TEST(SagaCache, BitmapsDisposedByAResetAreLoadedAgain) {
  GameSpec spec;
  spec.sections = {{0, "Main", std::string(kGameHelpers) + R"(
$runs = ($runs || 0) + 1
if $runs == 1
  $first = Saga::Cache.picture('pic')
  loop { Graphics.update }
end
b = Saga::Cache.picture('pic')
p [$first.disposed?, b.equal?($first), b.disposed?, px(b, 0, 0)]
)"}};
  spec.files = CacheFiles();
  // F12 is held from frame 3 to 5 and resets the game. In the second run $runs is 2, so the loop
  // is skipped and the row printed.
  spec.files["keys.txt"] = "3 down F12\n5 up F12\n";
  spec.env["MARL_INPUT_SCRIPT"] = "keys.txt";
  GameRun run = RunGame(spec);
  EXPECT_EQ(run.result, 0) << run.stderr_text;
  ASSERT_EQ(run.boxes.size(), 1u) << run.stderr_text;
  const uint32_t c = FolderColour(9);
  // The reset disposed the first run's bitmap. The cache hands out a new live one in the Pictures
  // colour, (110, 65, 30, 255).
  EXPECT_EQ(run.boxes[0], "[true, false, false, [" + std::to_string(c >> 16) + ", " +
                              std::to_string((c >> 8) & 0xFF) + ", " + std::to_string(c & 0xFF) + ", 255]]");
}

// ---------------------------------------------------------------- effects

// One effect's start values and the formula of its update.
struct Effect {
  // The method that starts the effect on a Saga::Sprite.
  const char* name;
  // What the start sets: blend type, the colour's red, green, blue and alpha, the opacity, and how
  // many updates the effect lasts.
  int blend, r, g, b, a, opacity, duration;
  // What the update sets from the decremented counter d: "alpha" or "opacity".
  const char* target;
  // The value for the decremented counter d, before clamping to 0 to 255.
  int (*formula)(int d);
};

// On each first update d = duration − 1. That gives whiten alpha 128 − 10 = 118, appear opacity
// 16, escape 256 − 10 = 246 and collapse 256 − 6 = 250.
const Effect kEffects[] = {
    {"whiten", 0, 255, 255, 255, 128, 255, 16, "alpha", [](int d) { return 128 - (16 - d) * 10; }},
    {"appear", 0, 0, 0, 0, 0, 0, 16, "opacity", [](int d) { return (16 - d) * 16; }},
    {"escape", 0, 0, 0, 0, 0, 255, 32, "opacity", [](int d) { return 256 - (32 - d) * 10; }},
    {"collapse", 1, 255, 64, 64, 255, 255, 48, "opacity", [](int d) { return 256 - (48 - d) * 6; }},
};

// The rows [blend, r, g, b, a, opacity, effect?] after the start and after
// each of `updates` updates, from the formulas.
std::string ExpectedTrace(const Effect& e, int updates) {
  // The start sets both alpha and opacity from the table, replacing the sprite's own 4 and 77.
  int alpha = e.a, opacity = e.opacity;
  std::string out = "[";
  for (int k = 0; k <= updates; ++k) {
    // Row k is the state after k updates; k = 0 is the state right after the start.
    const int d = e.duration - k;
    // An update applies the formula while the decremented counter is 0 or more; later rows repeat
    // the last values. At k = 16, whiten gets 128 − 160, clamped to 0.
    if (k > 0 && d >= 0) {
      const int v = Clamp(e.formula(d), 0, 255);
      (std::string(e.target) == "alpha" ? alpha : opacity) = v;
    }
    if (k) out += ", ";
    out += "[" + std::to_string(e.blend) + ", " + std::to_string(e.r) + ", " + std::to_string(e.g) + ", " +
           std::to_string(e.b) + ", " + std::to_string(alpha) + ", " + std::to_string(opacity) + ", " +
           (d > 0 ? "true" : "false") + "]";
  }
  return out + "]";
}

// row reads blend, the colour's four channels, opacity and effect?. trace starts from blend 2,
// opacity 77 and colour (1, 2, 3, 4), so the rows show the start values overwriting them.
const char kTraceHelpers[] = R"(
def row(s)
  c = s.color
  [s.blend_type, c.red.to_i, c.green.to_i, c.blue.to_i, c.alpha.to_i, s.opacity, s.effect?]
end
# A sprite in some other state than the effect's, then the effect(s).
def trace(effects, updates)
  s = Saga::Sprite.new
  s.bitmap = white_bitmap(8, 8)
  s.blend_type = 2
  s.opacity = 77
  s.color.set(1, 2, 3, 4)
  effects.each { |e| s.send(e) }
  rows = [row(s)]
  updates.times { s.update; rows << row(s) }
  rows
end
)";

TEST(SagaSprite, BattleEffectsFrameByFrame) {
  std::string script = std::string(kGameHelpers) + kTraceHelpers;
  // 52 updates run past the longest effect, collapse's 48, so every trace ends idle.
  for (const Effect& e : kEffects) script += std::string("p trace([:") + e.name + "], 52)\n";
  // Starting an effect stops the other three: the later one runs alone.
  script += "p trace([:whiten, :collapse], 52)\np trace([:escape, :appear], 52)\n"
            "p trace([:collapse, :whiten], 52)\np trace([:appear, :escape], 52)\n";
  // Eight boxes: the four effects alone, then four pairs, each expected to match its second effect
  // alone.
  const auto boxes = Results(script);
  ASSERT_EQ(boxes.size(), 8u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(boxes[i], ExpectedTrace(kEffects[i], 52)) << kEffects[i].name;
  EXPECT_EQ(boxes[4], ExpectedTrace(kEffects[3], 52)) << "whiten, then collapse";
  EXPECT_EQ(boxes[5], ExpectedTrace(kEffects[1], 52)) << "escape, then appear";
  EXPECT_EQ(boxes[6], ExpectedTrace(kEffects[0], 52)) << "collapse, then whiten";
  EXPECT_EQ(boxes[7], ExpectedTrace(kEffects[2], 52)) << "appear, then escape";
}

// The effects on screen: red squares over black, whitened, appearing,
// escaping and collapsing, after k updates. Normal blending mixes by
// F(a) = a + 1 (0 for 0), the colour by F of its alpha; collapse adds its
// colour, scaled by F(opacity).
TEST(SagaSprite, BattleEffectsOnScreen) {
  // The blend factor F from the comment above.
  auto f = [](int a) { return a == 0 ? 0 : a + 1; };
  // In integers, scale(255, 128) = 255 × 129 / 256 = 128.
  auto scale = [&](int v, int a) { return v * f(a) / 256; };
  // 0 is the start and 16 ends whiten and appear. 40 is past escape's 32 but still inside
  // collapse's 48.
  for (int k : {0, 1, 5, 12, 16, 40}) {
    const std::string script = std::string(kGameHelpers) + R"(
sprites = %w(whiten appear escape collapse).each_with_index.map do |effect, i|
  s = Saga::Sprite.new
  s.bitmap = Bitmap.new(32, 32)
  s.bitmap.fill_rect(s.bitmap.rect, Color.new(255, 0, 0))
  s.x = 100 * i + 10
  s.y = 10
  s.send(effect)
  s
end
)" + std::to_string(k) + ".times { sprites.each { |s| s.update } }\nGraphics.update\n";
    GameRun run = RunScript(script, {}, {{"MARL_SCREENSHOT", "shot.png"}});
    ASSERT_EQ(run.result, 0) << run.stderr_text;
    const Screenshot shot = ReadScreenshot(run.folder + "/shot.png");
    ASSERT_EQ(shot.width, 640);
    // Applies the formula once per update made, up to the duration; the last value applied is the
    // level on screen.
    auto level = [&](const Effect& e) {
      int v = e.target == std::string("alpha") ? e.a : e.opacity;
      for (int j = 1; j <= std::min(k, e.duration); ++j) v = Clamp(e.formula(e.duration - j), 0, 255);
      return v;
    };
    // The square is pure red, so whiten only raises green and blue, mixing white in by F(alpha)
    // while red stays 255.
    const int whiten = scale(255, level(kEffects[0]));
    const int appear = scale(255, level(kEffects[1]));
    const int escape = scale(255, level(kEffects[2]));
    // Collapse's colour has alpha 255, so the square shows (255, 64, 64), added to black by
    // F(opacity). After one update the opacity is 250: red is 255 × 251 / 256 = 250, green and
    // blue are 64 × 251 / 256 = 62.
    const int collapse = level(kEffects[3]);
    const uint32_t expected[] = {
        0xFF0000u | uint32_t(whiten) << 8 | uint32_t(whiten),
        uint32_t(appear) << 16,
        uint32_t(escape) << 16,
        uint32_t(scale(255, collapse)) << 16 | uint32_t(scale(64, collapse)) << 8 | uint32_t(scale(64, collapse)),
    };
    for (int i = 0; i < 4; ++i) {
      // Each sample point lies 15 pixels inside its 32-pixel square, which starts at 100i + 10.
      EXPECT_EQ(shot.At(100 * i + 25, 25), expected[i]) << kEffects[i].name << " after " << k << " updates";
    }
  }
}

TEST(SagaSprite, CollapseOpacityAtTheDocumentedPoints) {
  const auto boxes = Results(std::string(kGameHelpers) + R"(
s = Saga::Sprite.new
s.collapse
o = [s.opacity]
50.times { s.update; o << [s.opacity, s.effect?] }
p [o[1], o[42], o[43], o[47], o[48], o[49]]
)");
  ASSERT_EQ(boxes.size(), 1u);
  // o[1] is 256 − 6 = 250. o[42] has d = 6, giving 256 − 252 = 4. o[43] falls below 0 and clamps,
  // and the effect ends on o[48], when d reaches 0.
  EXPECT_EQ(boxes[0], "[[250, true], [4, true], [0, true], [0, true], [0, false], [0, false]]");
}

TEST(SagaSprite, BlinkingCountsThirtyTwoFramesAndIsNoEffect) {
  const auto boxes = Results(std::string(kGameHelpers) + R"(
s = Saga::Sprite.new
s.color.set(9, 9, 9, 9)
s.blink_on
rows = [s.blink?, s.effect?]
34.times { s.update; c = s.color; rows << [c.red.to_i, c.green.to_i, c.blue.to_i, c.alpha.to_i] }
s.blink_on   # already on: the count goes on
s.update
rows << s.color.alpha.to_i << s.effect?
s.blink_off
rows << s.blink? << s.color.to_s
s.update
rows << s.color.alpha.to_i
p rows
)");
  ASSERT_EQ(boxes.size(), 1u);
  std::string expected = "[true, false";
  // The count runs 0 to 31. Alpha falls by 6 from 96 to 0 over the first 16 counts, then rises
  // again: count 1 gives 90, 16 gives 0, 31 gives 90.
  auto alpha = [](int count) { return count < 16 ? (16 - count) * 6 : (count - 16) * 6; };
  // After k updates the count is k mod 32, so update 32 gives 96 again. The colour is white,
  // replacing the sprite's own (9, 9, 9, 9).
  for (int k = 1; k <= 34; ++k) expected += ", [255, 255, 255, " + std::to_string(alpha(k % 32)) + "]";
  // The second blink_on keeps counting, so update 35 has count 3 and alpha 78. blink_off clears
  // the colour to all zeros, and a later update leaves alpha at 0.
  expected += ", " + std::to_string(alpha(35 % 32)) + ", false, false, \"(0.000000, 0.000000, 0.000000, 0.000000)\", 0]";
  EXPECT_EQ(boxes[0], expected);
}

// ---------------------------------------------------------------- damage

TEST(SagaSprite, DamagePopsUpBouncesAndFades) {
  const auto boxes = Results(std::string(kGameHelpers) + R"(
v = Viewport.new(0, 0, 640, 480)
s = Saga::Sprite.new(v)
s.bitmap = white_bitmap(40, 60)
s.x = 200
s.y = 300
s.oy = 31
s.damage(1234, false)
d = s.instance_variable_get(:@_damage_sprite)
b = d.bitmap
p [d.class, b.width, b.height, d.ox, d.oy, d.x, d.y, d.z, d.viewport.equal?(v), d.opacity, s.effect?]
rows = []
42.times { s.update; rows << (d.disposed? ? [nil, s.effect?] : [d.y, d.opacity, s.effect?]) }
p rows
p [b.disposed?, s.instance_variable_get(:@_damage_sprite)]
# A second damage replaces the first at once.
s.damage(5, false)
first = s.instance_variable_get(:@_damage_sprite)
s.update
s.damage('Miss', false)
p [first.disposed?, s.instance_variable_get(:@_damage_sprite).y, s.effect?]
s.dispose
p [s.instance_variable_get(:@_damage_sprite), s.disposed?]
)");
  ASSERT_EQ(boxes.size(), 5u);
  // y = 300 − 31 / 2 = 285.
  EXPECT_EQ(boxes[0], "[Sprite, 160, 48, 80, 20, 200, 285, 3000, true, 255, true]");
  std::string expected = "[";
  int y = 285;
  for (int k = 1; k <= 42; ++k) {
    // Damage runs for 40 updates; after update k the counter is 40 − k.
    const int d = 40 - k;
    if (k > 1) expected += ", ";
    // At 0 the damage sprite is disposed, so updates 40 to 42 give [nil, false].
    if (d < 0 || d == 0) {
      expected += "[nil, false]";
      continue;
    }
    // The pop rises 4 twice and 2 twice, then falls 2 twice and 4 six times: 285 → 277 → 273 → 277
    // → 301, where it stays.
    if (d == 38 || d == 39) y -= 4;
    if (d == 36 || d == 37) y -= 2;
    if (d == 34 || d == 35) y += 2;
    if (d >= 28 && d <= 33) y += 4;
    // Opacity stays 255 while d ≥ 12, then falls by 32 per update: d = 11 gives 224, d = 5 gives
    // 32, and d = 4 or below gives 0.
    expected += "[" + std::to_string(y) + ", " + std::to_string(Clamp(256 - (12 - d) * 32, 0, 255)) + ", true]";
  }
  EXPECT_EQ(boxes[1], expected + "]");
  // After the end, the bitmap is disposed and the sprite holds nil.
  EXPECT_EQ(boxes[2], "[true, nil]");
  // A new damage disposes the running one, and the new pop starts again at y 285.
  EXPECT_EQ(boxes[3], "[true, 285, true]");
  EXPECT_EQ(boxes[4], "[nil, true]");
}

// The damage bitmap's colours: black outline, white text or the recovery
// green, CRITICAL above in white; a negative number shows its absolute value.
TEST(SagaSprite, DamageTextColours) {
  const auto boxes = Results(std::string(kGameHelpers) + R"(
def damage_bitmap(value, critical)
  s = Saga::Sprite.new
  s.damage(value, critical)
  s.instance_variable_get(:@_damage_sprite).bitmap
end
# Positions of the pixels of one colour; the rows in which anything is drawn.
def where(b, rgba)
  list = []
  b.height.times { |y| b.width.times { |x| list << [x, y] if px(b, x, y) == rgba } }
  list
end
# The outline: black at any coverage.
def outline(b)
  list = []
  b.height.times { |y| b.width.times { |x| c = px(b, x, y); list << [x, y] if c[0, 3] == [0, 0, 0] && c[3] > 0 } }
  list
end
def rows_used(b)
  (0...b.height).select { |y| (0...b.width).any? { |x| px(b, x, y)[3] > 0 } }
end
WHITE = [255, 255, 255, 255]
GREEN = [176, 255, 144, 255]
heal = damage_bitmap(-30, false)
hurt = damage_bitmap(30, false)
p [where(heal, GREEN).size > 20, where(heal, WHITE).size, outline(heal).size > 20,
   where(heal, GREEN) == where(hurt, WHITE), where(hurt, GREEN).size, rows_used(hurt).min >= 11]
miss = damage_bitmap('Miss', false)
p [where(miss, WHITE).size > 20, where(miss, GREEN).size, where(miss, WHITE) != where(hurt, WHITE)]
crit = damage_bitmap(30, true)
top = (0...20).to_a
p [rows_used(crit).min < 11, where(crit, WHITE).any? { |x, y| y < 20 }, outline(crit).any? { |x, y| y < 11 },
   where(crit, WHITE).select { |x, y| y >= 22 } == where(hurt, WHITE).select { |x, y| y >= 22 }]
# Odd values: a float, nil, a huge number.
p [damage_bitmap(-2.5, false).disposed?, damage_bitmap(nil, false).disposed?, damage_bitmap(10**30, true).disposed?]
)");
  ASSERT_EQ(boxes.size(), 4u);
  // Healing draws green (176, 255, 144) in exactly the places where damage draws white, with no
  // white in the heal and no green in the hurt. A plain number starts at row 11 or lower.
  EXPECT_EQ(boxes[0], "[true, 0, true, true, 0, true]");
  // Miss is drawn white, never green, with a shape of its own.
  EXPECT_EQ(boxes[1], "[true, 0, true]");
  // A critical hit also uses the rows above 11, in white with an outline. From row 22 down, its
  // number matches the plain one.
  EXPECT_EQ(boxes[2], "[true, true, true, true]");
  // A float, nil and a huge number each give a live bitmap.
  EXPECT_EQ(boxes[3], "[false, false, false]");
}

// ---------------------------------------------------------------- animations

// Animations built in the game: frame f has cell 0 with pattern f + 1 at
// (10f, −5f), zoom 100 + 10f %, angle 15f, mirrored on odd frames, opacity
// 200, blend 1; cell 1 with pattern 7 at (−20, 30), zoom 50 %, opacity 255,
// blend 0, absent (pattern −1) in frame 1. Cells 2 to 15 are not in the
// table. The bitmap "cells" holds 5 × 2 cells of 192 × 192.
const char kAnimationHelpers[] = R"(
def make_anim(frame_max, position, timings = [], name = 'cells')
  a = Saga::Animation.new
  a.animation_name = name
  a.position = position
  a.frame_max = frame_max
  a.frames = (0...frame_max).map do |f|
    fr = Saga::Animation::Frame.new
    fr.cell_max = 2
    t = Table.new(2, 8)
    [[f + 1, 10 * f, -5 * f, 100 + 10 * f, 15 * f, f % 2, 200, 1],
     [f == 1 ? -1 : 7, -20, 30, 50, 0, 0, 255, 0]].each_with_index do |vals, i|
      vals.each_with_index { |v, j| t[i, j] = v }
    end
    fr.cell_data = t
    fr
  end
  a.timings = timings
  a
end
def timing(frame, condition, se, scope, color, duration)
  t = Saga::Animation::Timing.new
  t.frame = frame
  t.condition = condition
  t.se = Saga::AudioFile.new(se, 80, 150)
  t.flash_scope = scope
  t.flash_color = color
  t.flash_duration = duration
  t
end
def cell(c)
  return nil if c.disposed?
  return [c.visible] unless c.visible
  [c.visible, c.x, c.y, c.src_rect.x, c.src_rect.y, c.src_rect.width, (c.zoom_x * 100).round, (c.zoom_y * 100).round,
   c.angle.to_i, c.mirror, c.opacity, c.blend_type, c.z, c.ox, c.oy]
end
def cells(s, name = :@_animation_sprites)
  list = s.instance_variable_get(name)
  list && list.map { |c| cell(c) }
end
)";

std::map<std::string, std::string> AnimationFiles() {
  std::map<std::string, std::string> files;
  // 960 × 384 holds 5 × 2 cells of 192 × 192. Each cell is one colour, red column × 40 + 20 and
  // green row × 100 + 50, so a wrong source rectangle shows up in the colour.
  files["Graphics/Animations/cells.bmp"] = Bmp(960, 384, [](int x, int y) {
    return (uint32_t(x / 192 * 40 + 20) << 16) | (uint32_t(y / 192 * 100 + 50) << 8) | 90u;
  });
  // A short sine wave, used as the SE the timings play.
  files["Audio/SE/Ding.wav"] = WaveFile(SineWave(22050, 1000, 0.1));
  return files;
}

// The expected cell rows of frame f for a sprite whose cells centre on (cx, cy)
// and whose opacity is `opacity`.
std::string ExpectedCells(int f, int cx, int cy, int opacity) {
  auto visible = [&](int pattern, int dx, int dy, int zoom, int angle, bool mirror, int op, int blend) {
    // The source rectangle comes from the pattern: x = pattern mod 5 × 192, y = pattern / 5 × 192,
    // so pattern 7 is (384, 192). Every cell sits at z 2000 with its origin at (96, 96), the
    // middle of a cell.
    return "[true, " + std::to_string(cx + dx) + ", " + std::to_string(cy + dy) + ", " +
           std::to_string(pattern % 5 * 192) + ", " + std::to_string(pattern / 5 * 192) + ", 192, " +
           std::to_string(zoom) + ", " + std::to_string(zoom) + ", " + std::to_string(angle) + ", " +
           (mirror ? "true" : "false") + ", " + std::to_string(static_cast<int>(op * opacity / 255.0)) + ", " +
           std::to_string(blend) + ", 2000, 96, 96]";
  };
  std::string out = "[" + visible(f + 1, 10 * f, -5 * f, 100 + 10 * f, 15 * f, f % 2 == 1, 200, 1) + ", ";
  out += f == 1 ? "[false]" : visible(7, -20, 30, 50, 0, false, 255, 0);
  // Cells 2 to 15 are hidden, so a sprite has 16 cell sprites.
  for (int i = 2; i < 16; ++i) out += ", [false]";
  return out + "]";
}

TEST(SagaSprite, AnimationFramesAdvanceEveryOtherFrameAndEnd) {
  const auto boxes = Results(std::string(kGameHelpers) + kAnimationHelpers + R"(
s = Saga::Sprite.new
s.bitmap = white_bitmap(64, 48)
s.x = 300
s.y = 200
a = make_anim(4, 1)
s.animation(a, true)
list = s.instance_variable_get(:@_animation_sprites)
p [Graphics.frame_count, list.size, list.map { |c| c.bitmap }.uniq.size, list[0].bitmap.equal?(Saga::Cache.animation('cells', 0)), s.effect?]
p cells(s)
rows = []
9.times { Graphics.update; s.update; rows << [Graphics.frame_count, s.effect?, cells(s)] }
rows.each { |r| p r }
p [list.all? { |c| c.disposed? }, s.instance_variable_get(:@_animation)]
)",
                             AnimationFiles());
  ASSERT_EQ(boxes.size(), 12u);
  // After the start, 16 cells share one bitmap, the cache's 'cells' at hue 0, and the effect is
  // on.
  EXPECT_EQ(boxes[0], "[0, 16, 1, true, true]");
  // The cells centre on the sprite: (300 + 64 / 2, 200 + 48 / 2).
  EXPECT_EQ(boxes[1], ExpectedCells(0, 332, 224, 255));
  // After update fc the shown frame is fc / 2, so each frame lasts two updates. Four frames end at
  // fc 8, when effect? turns false and the cells go.
  for (int fc = 1; fc <= 9; ++fc) {
    std::string expected = "[" + std::to_string(fc) + ", ";
    if (fc >= 8) {
      expected += "false, nil]";
    } else {
      expected += "true, " + ExpectedCells(fc / 2, 332, 224, 255) + "]";
    }
    EXPECT_EQ(boxes[1 + fc], expected) << "frame " << fc;
  }
  // All cells are disposed and the animation is cleared.
  EXPECT_EQ(boxes[11], "[true, nil]");
}

struct PlacementCase {
  // The animation's position value; 3 places the cells relative to the screen or viewport.
  int position;
  bool viewport;
  int opacity;
  int cx, cy;  // where the cells centre
};

// The sprite's top-left is (290, 194) and its middle (322, 218). Position 0 is 12 above the middle
// and position 2 is 12 below. Position 1 is the middle, with or without a viewport. Position 3 is
// (320, 240) on the screen, or (150, 40) in the viewport.
TEST(SagaSprite, AnimationPositionsViewportsOpacityAndMoves) {
  // Sprite: 64 × 48 bitmap at (300, 200) with origin (10, 6); viewport 300 × 200.
  const PlacementCase cases[] = {
      {0, false, 255, 300 - 10 + 32, 200 - 6 + 24 - 12}, {1, false, 255, 322, 218},
      {2, false, 128, 322, 218 + 12},                    {3, false, 255, 320, 240},
      {3, true, 100, 150, 40},                           {1, true, 255, 322, 218},
  };
  std::string script = std::string(kGameHelpers) + kAnimationHelpers;
  for (const PlacementCase& c : cases) {
    script += "v = " + std::string(c.viewport ? "Viewport.new(10, 20, 300, 200)" : "nil") +
              "\ns = Saga::Sprite.new(v)\ns.bitmap = white_bitmap(64, 48)\ns.x = 300\ns.y = 200\n"
              "s.ox = 10\ns.oy = 6\ns.opacity = " + std::to_string(c.opacity) +
              "\ns.animation(make_anim(2, " + std::to_string(c.position) + "), true)\np cells(s)\n"
              "s.update\n";  // a new frame for the next screen animation
  }
  // Moving the sprite moves its cells, those of a loop animation too.
  script += R"(
s = Saga::Sprite.new
s.bitmap = white_bitmap(64, 48)
s.animation(make_anim(3, 1), false)
s.loop_animation(make_anim(3, 1))
s.x = 7
s.y = -5
s.x = 7
p [cells(s)[0][1, 2], cells(s, :@_loop_animation_sprites)[0][1, 2], s.x, s.y]
)";
  // One box per case, plus one for the move.
  const auto boxes = Results(script, AnimationFiles());
  ASSERT_EQ(boxes.size(), std::size(cases) + 1);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const PlacementCase& c = cases[i];
    EXPECT_EQ(boxes[i], ExpectedCells(0, c.cx, c.cy, c.opacity)) << "position " << c.position << " viewport "
                                                                  << c.viewport;
  }
  // Frame 0's cell 0 at (32, 24) + (7, −5).
  EXPECT_EQ(boxes.back(), "[[39, 19], [39, 19], 7, -5]");
}

// Timings: sounds and flashes by condition and scope, on the frame of the
// timing; every call is logged as it happens.
TEST(SagaSprite, AnimationTimingsPlaySoundsAndFlash) {
  // A prepended module logs every flash of a Sprite or Viewport, and an alias logs every se_play,
  // each with the frame count, before calling through.
  const std::string script = std::string(kGameHelpers) + kAnimationHelpers + R"(
$log = []
module CallLog
  def flash(color, duration)
    $log << [Graphics.frame_count, self.class.name, color && color.to_s, duration]
    super
  end
end
Sprite.prepend(CallLog)
Viewport.prepend(CallLog)
class << Audio
  alias_method :unlogged_se_play, :se_play
  def se_play(*args)
    $log << [Graphics.frame_count, 'se', *args]
    unlogged_se_play(*args)
  end
end
timings = [timing(0, 0, 'Ding', 1, Color.new(255, 0, 0, 255), 3),
           timing(1, 1, '', 2, Color.new(0, 0, 255, 128), 2),
           timing(2, 2, 'Ding', 3, Color.new(0, 0, 0, 0), 4),
           timing(3, 0, '', 0, Color.new(0, 0, 0, 0), 1),
           timing(3, 1, 'Ding', 0, Color.new(0, 0, 0, 0), 1)]
[true, false].each do |hit|
  $log = []
  v = Viewport.new(0, 0, 640, 480)
  s = Saga::Sprite.new(v)
  s.animation(make_anim(4, 1, timings), hit)
  10.times { Graphics.update; s.update }
  p $log
end
# Without a viewport, scope 2 flashes nothing.
$log = []
s = Saga::Sprite.new
s.animation(make_anim(4, 1, timings), true)
10.times { Graphics.update; s.update }
p $log
# A loop animation processes its timings as hits, every time round.
$log = []
s = Saga::Sprite.new(Viewport.new(0, 0, 640, 480))
s.loop_animation(make_anim(4, 1, timings))
16.times { Graphics.update; s.update }
p $log.map { |e| e[0, 2] }
)";
  // Frame f plays its timings at start + 2f, and flash durations are doubled. Condition 0 runs
  // always, 1 only on a hit, 2 only on a miss. An empty SE name plays nothing and scope 0 flashes
  // nothing; scope 1 flashes the sprite, 2 the viewport, 3 the sprite with nil.
  const auto boxes = Results(script, AnimationFiles());
  ASSERT_EQ(boxes.size(), 4u);
  // Started at frame count 10 (then 20, 30): frame f of the animation shows at count start + 2f.
  EXPECT_EQ(boxes[0],
            "[[0, \"se\", \"Audio/SE/Ding\", 80, 150], [0, \"Saga::Sprite\", \"(255.000000, 0.000000, 0.000000, "
            "255.000000)\", 6], [2, \"Viewport\", \"(0.000000, 0.000000, 255.000000, 128.000000)\", 4], "
            "[6, \"se\", \"Audio/SE/Ding\", 80, 150]]");
  // On a miss, frame 2's condition-2 timing plays Ding at 14, and its scope 3 flashes the sprite
  // with nil for 8. The hit-only timings do not run.
  EXPECT_EQ(boxes[1],
            "[[10, \"se\", \"Audio/SE/Ding\", 80, 150], [10, \"Saga::Sprite\", \"(255.000000, 0.000000, 0.000000, "
            "255.000000)\", 6], [14, \"se\", \"Audio/SE/Ding\", 80, 150], [14, \"Saga::Sprite\", nil, 8]]");
  // Without a viewport the scope-2 flash is skipped; everything else is as for the hit.
  EXPECT_EQ(boxes[2],
            "[[20, \"se\", \"Audio/SE/Ding\", 80, 150], [20, \"Saga::Sprite\", \"(255.000000, 0.000000, 0.000000, "
            "255.000000)\", 6], [26, \"se\", \"Audio/SE/Ding\", 80, 150]]");
  // The loop shows frame 0 at once and again at 32, then 1 at 34, 2 at 36,
  // 3 at 38, 0 at 40, 1 at 42, 2 at 44, 3 at 46.
  EXPECT_EQ(boxes[3],
            "[[30, \"se\"], [30, \"Saga::Sprite\"], [32, \"se\"], [32, \"Saga::Sprite\"], [34, \"Viewport\"], "
            "[38, \"se\"], [40, \"se\"], [40, \"Saga::Sprite\"], [42, \"Viewport\"], [46, \"se\"]]");
}

// The flashes of timings as the screen shows them: scope 1 colours the
// sprite, scope 3 hides it.
TEST(SagaSprite, TimingFlashesOnScreen) {
  for (int scope : {1, 3}) {
    // Scope 1 tints the white 64 × 64 sprite at (100, 100) red, so (130, 130) reads pure red;
    // scope 3 hides the sprite, leaving black. The emptied cell tables keep cells from drawing
    // over it, and (99, 130), just left of the sprite, is black either way.
    const std::string script = std::string(kGameHelpers) + kAnimationHelpers +
                               "s = Saga::Sprite.new\ns.bitmap = white_bitmap(64, 64)\ns.x = 100\ns.y = 100\n"
                               "a = make_anim(2, 1, [timing(0, 0, '', " + std::to_string(scope) +
                               ", Color.new(255, 0, 0, 255), 5)])\n"
                               "a.frames.each { |f| f.cell_data = Table.new(0, 0) }\n"
                               "s.animation(a, true)\nGraphics.update\n";
    GameRun run = RunScript(script, AnimationFiles(), {{"MARL_SCREENSHOT", "shot.png"}});
    ASSERT_EQ(run.result, 0) << run.stderr_text;
    const Screenshot shot = ReadScreenshot(run.folder + "/shot.png");
    ASSERT_EQ(shot.width, 640);
    EXPECT_EQ(shot.At(130, 130), scope == 1 ? 0xFF0000u : 0u) << "scope " << scope;
    EXPECT_EQ(shot.At(99, 130), 0u);
  }
}

TEST(SagaSprite, AnimationBitmapUseCountsAreShared) {
  const auto boxes = Results(std::string(kGameHelpers) + kAnimationHelpers + R"(
counts = Saga::Sprite.class_variable_get(:@@_reference_count)
s1 = Saga::Sprite.new
s2 = Saga::Sprite.new
s1.animation(make_anim(3, 1), true)
s2.loop_animation(make_anim(3, 1))
bm = Saga::Cache.animation('cells', 0)
p [counts[bm], s2.instance_variable_get(:@_loop_animation_sprites)[0].bitmap.equal?(bm)]
s1.dispose_animation
p [counts[bm], bm.disposed?, s1.instance_variable_get(:@_animation_sprites), s1.effect?]
# The same loop animation again changes nothing.
loop = s2.instance_variable_get(:@_loop_animation)
cells_before = s2.instance_variable_get(:@_loop_animation_sprites)
s2.loop_animation(loop)
p [counts[bm], s2.instance_variable_get(:@_loop_animation_sprites).equal?(cells_before)]
s2.loop_animation(nil)
p [counts[bm], bm.disposed?, cells_before.all? { |c| c.disposed? }]
fresh = Saga::Cache.animation('cells', 0)
p [fresh.equal?(bm), fresh.disposed?]

# A screen animation started by several sprites in one frame is shown once;
# in the next frame it is shown again.
screen = make_anim(2, 3)
s3 = Saga::Sprite.new
s4 = Saga::Sprite.new
s3.animation(screen, true)
s4.animation(screen, false)
sizes = [s3, s4].map { |s| s.instance_variable_get(:@_animation_sprites).size }
p [sizes, counts[fresh], s4.effect?]
s3.update
s5 = Saga::Sprite.new
s5.animation(screen, true)
# Other positions are shown by every sprite.
s6 = Saga::Sprite.new
s7 = Saga::Sprite.new
s6.animation(make_anim(2, 1), true)
shared = s6.instance_variable_get(:@_animation)
s7.animation(shared, true)
p [s5.instance_variable_get(:@_animation_sprites).size, s7.instance_variable_get(:@_animation_sprites).size, counts[fresh]]
# The bitmap goes with the last user, whether or not it had cells.
[s3, s5, s6, s7].each { |s| s.dispose }
p [counts[fresh], fresh.disposed?]
s4.dispose
p [counts[fresh], fresh.disposed?, s4.disposed?]
# A hue of its own is a bitmap of its own.
h = make_anim(2, 1)
h.animation_hue = 90
s8 = Saga::Sprite.new
s8.animation(h, true)
hb = Saga::Cache.animation('cells', 90)
p [counts[hb], counts[Saga::Cache.animation('cells', 0)]]
)",
                             AnimationFiles());
  ASSERT_EQ(boxes.size(), 10u);
  // Each user of a bitmap counts once: s1's animation and s2's loop give 2.
  EXPECT_EQ(boxes[0], "[2, true]");
  // Ending s1's animation drops the count to 1 without disposing the bitmap.
  EXPECT_EQ(boxes[1], "[1, false, nil, false]");
  // Restarting the running loop animation keeps its cells and its count.
  EXPECT_EQ(boxes[2], "[1, true]");
  // Once the last user is gone, the count entry is removed and the bitmap and cells are disposed.
  EXPECT_EQ(boxes[3], "[nil, true, true]");
  // The cache then loads a new live bitmap.
  EXPECT_EQ(boxes[4], "[false, false]");
  // When two sprites start the same screen animation in one frame, only the first gets 16 cells.
  // Both count as users and both have the effect on.
  EXPECT_EQ(boxes[5], "[[16, 0], 2, true]");
  // After an update, s5 shows the screen animation again. Position 1 is shown by every sprite, s7
  // included, making five users.
  EXPECT_EQ(boxes[6], "[16, 16, 5]");
  EXPECT_EQ(boxes[7], "[1, false]");
  // The bitmap stays until its last user, s4, which has no cells, is disposed.
  EXPECT_EQ(boxes[8], "[nil, true, true]");
  // Hue 90 is a bitmap with its own count; the hue-0 bitmap now has none.
  EXPECT_EQ(boxes[9], "[1, nil]");
}

TEST(SagaSprite, OddCallsDoNotBreakIt) {
  const auto boxes = Results(std::string(kGameHelpers) + kAnimationHelpers + R"(
s = Saga::Sprite.new
s.animation(nil, true)
s.loop_animation(nil)
s.dispose_animation
s.dispose_loop_animation
s.dispose_damage
s.blink_off
p [s.effect?, s.blink?]
# Stopping a running animation with nil ends the effect.
s.animation(make_anim(4, 1), true)
s.animation(nil, true)
p [s.effect?]
# A frame_max of 0 ends at once.
s.animation(make_anim(0, 1), true)
p [s.effect?, s.instance_variable_get(:@_animation)]
# Disposing twice, and using a disposed sprite.
s.damage(3, true)
s.dispose
s.dispose
p [s.disposed?, (s.whiten rescue $!.class), (s.update rescue $!.class)]
# The damage sprite disposed by the script.
t = Saga::Sprite.new
t.damage(3, false)
t.instance_variable_get(:@_damage_sprite).dispose
t.dispose
p t.disposed?
# A missing animation picture is the picture's error.
u = Saga::Sprite.new
p((u.animation(make_anim(2, 1, [], 'nothing'), true) rescue $!.class))
p((u.loop_animation(make_anim(2, 1, [], 'nothing')) rescue $!.class))
u.update
p [u.effect?, u.instance_variable_get(:@_animation), u.instance_variable_get(:@_loop_animation)]
)",
                             AnimationFiles());
  ASSERT_EQ(boxes.size(), 8u);
  // Calls made with nothing running, and nil arguments, raise nothing.
  EXPECT_EQ(boxes[0], "[false, false]");
  // animation(nil) stops a running animation.
  EXPECT_EQ(boxes[1], "[false]");
  // A frame_max of 0 ends at once.
  EXPECT_EQ(boxes[2], "[false, nil]");
  // A second dispose does no harm, but whiten and update on a disposed sprite raise MarlError.
  EXPECT_EQ(boxes[3], "[true, MarlError, MarlError]");
  // dispose still works after the script has disposed the damage sprite itself.
  EXPECT_EQ(boxes[4], "true");
  EXPECT_EQ(boxes[5], "Errno::ENOENT");
  // A missing animation picture raises Errno::ENOENT from both calls and leaves nothing running.
  EXPECT_EQ(boxes[6], "Errno::ENOENT");
  EXPECT_EQ(boxes[7], "[false, nil, nil]");
}

// ---------------------------------------------------------------- weather

// The weather bitmaps from their rectangles: '#' colour 1 (white), '+'
// colour 2 (half-transparent white), '.' transparent.
std::string ExpectedWeatherBitmap(int type) {
  struct R {
    // A rectangle of the bitmap, and the character its pixels get.
    int x, y, w, h;
    char c;
  };
  std::vector<R> rects;
  int width = 0, height = 0;
  if (type == 1) {
    width = 7, height = 56;
    // Rain is 7 × 56: seven 1 × 8 segments, segment i in column 6 − i, so the streak runs from top
    // right to bottom left.
    for (int i = 0; i <= 6; ++i) rects.push_back({6 - i, 8 * i, 1, 8, '#'});
  } else if (type == 2) {
    width = 34, height = 64;
    for (int i = 0; i <= 31; ++i) {
      // Storm is 34 × 64: 32 steps of two rows, each a white pixel with a half-transparent one on
      // either side, one column further left per step.
      rects.push_back({33 - i, 2 * i, 1, 2, '+'});
      rects.push_back({32 - i, 2 * i, 1, 2, '#'});
      rects.push_back({31 - i, 2 * i, 1, 2, '+'});
    }
  } else {
    width = 6, height = 6;
    // Snow is 6 × 6: a half-transparent cross-shaped block with a white core. The white rectangles
    // come later and overwrite.
    rects = {{0, 1, 6, 4, '+'}, {1, 0, 4, 6, '+'}, {1, 2, 4, 2, '#'}, {2, 1, 2, 4, '#'}};
  }
  // Every pixel not drawn stays transparent, '.'.
  std::vector<std::string> grid(height, std::string(width, '.'));
  for (const R& r : rects) {
    for (int y = r.y; y < r.y + r.h; ++y) {
      for (int x = r.x; x < r.x + r.w; ++x) grid[y][x] = r.c;
    }
  }
  std::string out;
  // Each row ends with '|', matching the script's pattern.
  for (const auto& row : grid) out += row + "|";
  return out;
}

TEST(SagaWeather, BitmapsAndDropCounts) {
  const auto boxes = Results(std::string(kGameHelpers) + R"(
def pattern(b)
  s = ''
  b.height.times do |y|
    b.width.times do |x|
      c = px(b, x, y)
      s << (c == [255, 255, 255, 255] ? '#' : c == [255, 255, 255, 128] ? '+' : c[3] == 0 ? '.' : '?')
    end
    s << '|'
  end
  s
end
w = Saga::Weather.new
p pattern(w.instance_variable_get(:@rain_bitmap))
p pattern(w.instance_variable_get(:@storm_bitmap))
p pattern(w.instance_variable_get(:@snow_bitmap))
sp = w.instance_variable_get(:@sprites)
shown = lambda { sp.each_with_index.select { |s, i| s.visible }.map { |s, i| i + 1 } }
p [w.type, w.max, w.ox, w.oy, sp.size, sp.map(&:z).uniq, shown.call, sp.map(&:opacity).uniq, sp.map(&:bitmap).uniq]
w.max = 40
w.type = 1
rain = w.instance_variable_get(:@rain_bitmap)
p [shown.call.size, sp.all? { |s| s.bitmap.equal?(rain) }]
w.max = 50
p [w.max, shown.call.size]
w.max = -3
p [w.max, shown.call]
w.max = 12
p shown.call
w.type = 3
p [shown.call.size, sp.all? { |s| s.bitmap.equal?(w.instance_variable_get(:@snow_bitmap)) }]
w.type = 5
p [w.type, shown.call.size, sp.map(&:bitmap).uniq]
w.type = 2
p [sp.all? { |s| s.bitmap.equal?(w.instance_variable_get(:@storm_bitmap)) }]
w.ox = 30
w.oy = -20
p [w.ox, w.oy, sp.map(&:ox).uniq, sp.map(&:oy).uniq]
w.dispose
p [sp.all?(&:disposed?), rain.disposed?]
)");
  ASSERT_EQ(boxes.size(), 13u);
  EXPECT_EQ(boxes[0], "\"" + ExpectedWeatherBitmap(1) + "\"");
  EXPECT_EQ(boxes[1], "\"" + ExpectedWeatherBitmap(2) + "\"");
  EXPECT_EQ(boxes[2], "\"" + ExpectedWeatherBitmap(3) + "\"");
  // A new weather has type 0, max 0 and origin (0, 0), with 40 sprites at z 1000, none shown,
  // opacity 0 and no bitmap.
  EXPECT_EQ(boxes[3], "[0, 0, 0, 0, 40, [1000], [], [0], [nil]]");
  // max 40 with type 1 shows all 40 drops with the rain bitmap.
  EXPECT_EQ(boxes[4], "[40, true]");
  // max is clamped to 0..40: 50 gives 40 and −3 gives 0.
  EXPECT_EQ(boxes[5], "[40, 40]");
  EXPECT_EQ(boxes[6], "[0, []]");
  // max 12 shows the first twelve sprites.
  EXPECT_EQ(boxes[7], "[1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12]");
  EXPECT_EQ(boxes[8], "[12, true]");
  // The unknown type 5 is kept and gives no bitmap, while max still shows 12.
  EXPECT_EQ(boxes[9], "[5, 12, [nil]]");
  EXPECT_EQ(boxes[10], "[true]");
  // ox and oy are copied to every sprite.
  EXPECT_EQ(boxes[11], "[30, -20, [30], [-20]]");
  // dispose takes the sprites and the bitmaps with it.
  EXPECT_EQ(boxes[12], "[true, true]");
}

struct Drop {
  // A drop's position and opacity, as the script writes them.
  int x, y, opacity;
};

// Reads "x,y,o;x,y,o;...|..." (one group per update) into drops per update.
std::vector<std::vector<Drop>> ParseDrops(const std::string& text) {
  std::vector<std::vector<Drop>> frames;
  std::stringstream groups(text);
  std::string group;
  // One group per update, split on '|', with items split on ';'. An item that does not hold three
  // numbers is skipped.
  while (std::getline(groups, group, '|')) {
    std::vector<Drop> drops;
    std::stringstream items(group);
    std::string item;
    while (std::getline(items, item, ';')) {
      Drop d{};
      if (std::sscanf(item.c_str(), "%d,%d,%d", &d.x, &d.y, &d.opacity) == 3) drops.push_back(d);
    }
    frames.push_back(drops);
  }
  return frames;
}

// Each update either moves a drop in use by its type's steps or, when it
// has faded or left the area, restarts it at a random place with opacity
// 255; the drops not in use stay where they are.
TEST(SagaWeather, DropsFallFadeAndRestart) {
  struct Kind {
    // The per-update step: x, y, and the opacity lost.
    int type, dx, dy, dop;
  } kinds[] = {{1, -2, 16, 8}, {2, -8, 16, 12}, {3, -2, 8, 8}};
  // Rain moves (−2, 16) and fades by 8, storm moves (−8, 16) and fades by 12, snow moves (−2, 8)
  // and fades by 8.
  for (const Kind& k : kinds) {
    // 30 of the 40 drops are in use, and the origin shifts the area the drops are tested against.
    const int ox = 100, oy = -50, max = 30;
    // srand with the type makes each kind's random restarts repeatable. Sprite 35, outside max,
    // gets x = 5 as a mark that must survive.
    const std::string script =
        "srand(" + std::to_string(k.type) + ")\nw = Saga::Weather.new\nw.max = " + std::to_string(max) +
        "\nw.type = " + std::to_string(k.type) + "\nw.ox = " + std::to_string(ox) + "\nw.oy = " +
        std::to_string(oy) + R"(
sp = w.instance_variable_get(:@sprites)
sp[35].x = 5
frames = []
state = lambda { sp.map { |s| "#{s.x},#{s.y},#{s.opacity}" }.join(';') }
frames << state.call
120.times { w.update; frames << state.call }
w.type = 0
w.update
frames << state.call
File.write('drops.txt', frames.join('|'))
)";
    GameRun run = RunScript(script);
    ASSERT_EQ(run.result, 0) << run.stderr_text;
    const auto frames = ParseDrops(ReadFile(run.folder + "/drops.txt"));
    ASSERT_EQ(frames.size(), 122u);  // the start, 120 updates, one update of type 0
    int restarts = 0;
    for (size_t f = 1; f <= 120; ++f) {
      ASSERT_EQ(frames[f].size(), 40u);
      for (int i = 0; i < 40; ++i) {
        const Drop& before = frames[f - 1][i];
        const Drop& now = frames[f][i];
        // Drops at or above max must not change at all.
        if (i >= max) {
          EXPECT_TRUE(now.x == before.x && now.y == before.y && now.opacity == before.opacity) << "drop " << i;
          continue;
        }
        // The move an update makes, with opacity floored at 0.
        const Drop moved{before.x + k.dx, before.y + k.dy, std::max(before.opacity - k.dop, 0)};
        const int x = moved.x - ox, y = moved.y - oy;
        // The area is x −50..750 and y −300..500 from the origin, and a drop below opacity 64 also
        // restarts. Rain fades 8 a step from 255 and drops under 64 at step 24 (255 − 192 = 63);
        // storm, at 12 a step, at step 16.
        const bool out = moved.opacity < 64 || x < -50 || x > 750 || y < -300 || y > 500;
        if (!out) {
          EXPECT_TRUE(now.x == moved.x && now.y == moved.y && now.opacity == moved.opacity)
              << "type " << k.type << " update " << f << " drop " << i;
        } else {
          ++restarts;
          EXPECT_EQ(now.opacity, 255);
          // A restart places the drop within x −50..750 and y −200..600 from the origin; in y this
          // range differs from the area tested above.
          EXPECT_TRUE(now.x >= -50 + ox && now.x < 750 + ox) << now.x;
          EXPECT_TRUE(now.y >= -200 + oy && now.y < 600 + oy) << now.y;
        }
      }
    }
    // Every drop restarts on its first update (opacity 0), and again about
    // every 24 (rain, snow) or 16 (storm) updates as it fades.
    EXPECT_GT(restarts, max * 4);
    // Type 0 moves nothing.
    for (int i = 0; i < 40; ++i) {
      // With type 0, no drop moves.
      EXPECT_TRUE(frames[121][i].x == frames[120][i].x && frames[121][i].y == frames[120][i].y);
    }
    // The mark on drop 35 is present in the first state.
    EXPECT_EQ(frames[0][35].x, 5);
  }
}

// A battle scene on screen: rain over a black screen with a recovery number
// popping up. Every fresh rain drop shows its white streak where the game
// says it is, and nothing is drawn outside the drops and the number. The
// screenshot is kept in the build folder for a look.
TEST(SagaWeather, RainAndDamageOnScreen) {
  const std::string script = std::string(kGameHelpers) + R"(
srand(11)
w = Saga::Weather.new
w.max = 40
w.type = 1
w.update
s = Saga::Sprite.new
s.bitmap = Bitmap.new(96, 96)
s.x = 320
s.y = 300
s.oy = 96
s.damage(-120, true)
s.update
Graphics.update
sp = w.instance_variable_get(:@sprites)
d = s.instance_variable_get(:@_damage_sprite)
File.write('drops.txt', sp.map { |x| "#{x.x},#{x.y},#{x.opacity}" }.join(';'))
p [d.x, d.y, d.opacity]
)";
  // The screenshot goes to the build folder rather than the temporary game folder.
  const std::string shot_path = std::string(MARL_BINARY_DIR) + "/saga_rain_and_damage.png";
  GameRun run = RunScript(script, {}, {{"MARL_SCREENSHOT", shot_path}});
  ASSERT_EQ(run.result, 0) << run.stderr_text;
  ASSERT_EQ(run.boxes.size(), 1u);
  // Every drop starts at opacity 0, so the single update restarts all 40 at 255.
  const auto drops = ParseDrops(ReadFile(run.folder + "/drops.txt"));
  ASSERT_EQ(drops.size(), 1u);
  ASSERT_EQ(drops[0].size(), 40u);
  // The damage sprite: 300 − 96 / 2 = 252, 4 up on the first update.
  ASSERT_EQ(run.boxes[0], "[320, 248, 255]");
  // The damage bitmap is 160 × 48 with its origin at (80, 20), so its box starts at (240, 228).
  const int dx0 = 320 - 80, dy0 = 248 - 20;  // its box on screen, 160 × 48
  const Screenshot shot = ReadScreenshot(shot_path);
  ASSERT_EQ(shot.width, 640);
  // Marks the pixels a drop or the number may touch; every other pixel must be black.
  std::vector<uint8_t> covered(640 * 480, 0);
  auto cover = [&](int x0, int y0, int w, int h) {
    for (int y = std::max(y0, 0); y < std::min(y0 + h, 480); ++y) {
      for (int x = std::max(x0, 0); x < std::min(x0 + w, 640); ++x) covered[y * 640 + x] = 1;
    }
  };
  int streak_pixels = 0;
  for (const Drop& d : drops[0]) {
    EXPECT_EQ(d.opacity, 255);
    // A drop covers its 7 × 56 rain bitmap from its position.
    cover(d.x, d.y, 7, 56);
    // The streak: column 6 − i for rows 8i to 8i + 7.
    for (int i = 0; i <= 6; ++i) {
      for (int r = 0; r < 8; ++r) {
        const int x = d.x + 6 - i, y = d.y + 8 * i + r;
        // Pixels off the screen are skipped.
        if (x < 0 || x >= 640 || y < 0 || y >= 480) continue;
        if (x >= dx0 && x < dx0 + 160 && y >= dy0 && y < dy0 + 48) continue;  // the number is above
        EXPECT_EQ(shot.At(x, y), 0xFFFFFFu) << "drop at " << d.x << ", " << d.y;
        ++streak_pixels;
      }
    }
  }
  // At least 200 streak pixels must have been checked.
  EXPECT_GT(streak_pixels, 200);
  cover(dx0, dy0, 160, 48);
  int green = 0;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      if (!covered[y * 640 + x]) {
        ASSERT_EQ(shot.At(x, y), 0u) << x << ", " << y;
      }
      // 0xB0FF90 is the recovery green (176, 255, 144). It must lie inside the number's box, from
      // row 11 down, below where CRITICAL is drawn.
      if (shot.At(x, y) == 0xB0FF90u) {
        ++green;
        EXPECT_TRUE(x >= dx0 && x < dx0 + 160 && y >= dy0 + 11 && y < dy0 + 48) << x << ", " << y;
      }
    }
  }
  EXPECT_GT(green, 40);
}

// The utilities exist from the game's start and can be reopened.
TEST(SagaUtilities, DefinedAtStartAndOpenToScripts) {
  // Saga::Sprite is a subclass of Sprite and Saga::Cache is a module. Both constructors have arity
  // −1, and a sprite made without arguments has no viewport. Reopening the class replaces whiten.
  const auto boxes = Results(R"(
p [Saga::Sprite.superclass, Saga::Cache.class, Saga::Weather.instance_method(:initialize).arity,
   Saga::Sprite.instance_method(:initialize).arity, Saga::Sprite.new.viewport]
class Saga::Sprite
  def whiten
    :changed
  end
end
p Saga::Sprite.new.whiten
)");
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], "[Sprite, Module, -1, -1, nil]");
  EXPECT_EQ(boxes[1], ":changed");
}

}  // namespace
}  // namespace marl::test
