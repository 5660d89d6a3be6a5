// The demo game (demo/) played headless through the player on the virtual
// clock: it reaches its title; a damaged save is reported in the game's own
// message window and changes nothing; saves go into the player's data folder
// ($XDG_DATA_HOME/marl/<game>/), never into the game folder, also when the
// game's title looks like a path; a failed save keeps the older one; and the
// game runs from a read-only copy. The game writes what happens to standard
// error when DEMO_TRACE is set ("demo: scene title ...", "demo: message ...").
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "game_runner.h"

namespace marl::test {
namespace {

namespace fs = std::filesystem;

const std::string kDemo = MARL_SOURCE_DIR "/demo";
const std::string kPlayInput = MARL_SOURCE_DIR "/demo/tests/play.input";
const std::string kCorruptMessage = "demo: message The save file could not be read.";

// A copy of the demo in a fresh folder, so that a test may change its
// Game.ini or permissions.
std::string CopyDemo() {
  const std::string dir = MakeTempDir() + "/demo";
  fs::copy(kDemo, dir, fs::copy_options::recursive);
  return dir;
}

std::string SaveFile(const std::string& data_home) { return data_home + "/marl/Marl Demo/Save1.dat"; }

// Runs the demo for frames frames with the key events of input (a file name
// or, when it does not start with '/', the lines themselves).
GameRun Play(const std::string& game, const std::string& data_home, int frames, const std::string& input,
             const std::string& screenshot = "", long file_size_limit = 0) {
  std::string input_file = input;
  if (input.empty() || input[0] != '/') {
    input_file = MakeTempDir() + "/keys.input";
    WriteFile(input_file, input);
  }
  std::vector<std::string> args = {"--headless", "--frames", std::to_string(frames), "--input", input_file};
  if (!screenshot.empty()) {
    args.push_back("--screenshot");
    args.push_back(screenshot);
  }
  args.push_back(game);
  return RunPlayer(args,
                   {{"MARL_VIRTUAL_CLOCK", "1"},
                    {"SDL_AUDIODRIVER", "dummy"},
                    {"DEMO_TRACE", "1"},
                    {"XDG_DATA_HOME", data_home},
                    {"HOME", data_home + "/home"}},
                   60, file_size_limit);
}

// True when the lines appear in the text in this order.
::testing::AssertionResult InOrder(const std::string& text, const std::vector<std::string>& lines) {
  size_t at = 0;
  for (const std::string& line : lines) {
    size_t found = text.find(line + "\n", at);
    if (found == std::string::npos)
      return ::testing::AssertionFailure() << "missing (in order) \"" << line << "\" in:\n" << text;
    at = found + line.size();
  }
  return ::testing::AssertionSuccess();
}

// Every file under dir with its size and time, to see that nothing changed.
std::map<std::string, std::string> Listing(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    std::string info = e.is_regular_file() ? std::to_string(e.file_size()) : std::string("dir");
    info += ' ';
    info += std::to_string(e.last_write_time().time_since_epoch().count());
    out[fs::relative(e.path(), dir).string()] = info;
  }
  return out;
}

TEST(DemoGame, ReachesTheTitle) {
  const std::string data = MakeTempDir();
  const std::string shot = MakeTempDir() + "/title.png";
  GameRun run = Play(kDemo, data, 25, "", shot);
  ASSERT_EQ(run.exit_status, 0) << run.stderr_text;
  EXPECT_TRUE(run.boxes.empty()) << run.boxes[0];
  EXPECT_TRUE(InOrder(run.stderr_text, {"demo: scene title (Continue disabled)"}));
  // The title picture fills the screen; the command window covers its middle.
  const Screenshot screen = ReadScreenshot(shot);
  const Screenshot title = ReadScreenshot(kDemo + "/Graphics/Titles/Title.png");
  ASSERT_EQ(screen.width, 640);
  ASSERT_EQ(title.width, 640);
  for (auto [x, y] : {std::pair{10, 10}, {600, 20}, {30, 460}}) EXPECT_EQ(screen.At(x, y), title.At(x, y)) << x << "," << y;
  EXPECT_NE(screen.At(300, 400), title.At(300, 400));      // inside the command window
}

// With fontconfig seeing no fonts at all, the title's Latin and Chinese text
// is still drawn: the font shipped in the demo's Fonts folder is found.
TEST(DemoGame, DrawsTextWithItsOwnFontOnAMachineWithoutFonts) {
  const std::string dir = MakeTempDir();
  WriteFile(dir + "/fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig><cachedir>" + dir +
                                     "/cache</cachedir></fontconfig>\n");
  const std::string shot = dir + "/title.png";
  GameRun run = RunPlayer({"--headless", "--frames", "25", "--screenshot", shot, kDemo},
                          {{"MARL_VIRTUAL_CLOCK", "1"},
                           {"SDL_AUDIODRIVER", "dummy"},
                           {"XDG_DATA_HOME", dir + "/data"},
                           {"FONTCONFIG_FILE", dir + "/fonts.conf"}});
  ASSERT_EQ(run.exit_status, 0) << run.stderr_text;
  const Screenshot screen = ReadScreenshot(shot);
  const Screenshot title = ReadScreenshot(kDemo + "/Graphics/Titles/Title.png");
  ASSERT_EQ(screen.width, 640);
  // Pixels that differ from the bare title picture in a box of the screen.
  auto changed = [&](int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += screen.At(x, y) != title.At(x, y);
    return n;
  };
  EXPECT_GT(changed(200, 80, 440, 140), 1000);  // "Marl Town"
  EXPECT_GT(changed(205, 148, 280, 182), 200);   // "马尔镇"
}

// The play script of demo/tests: new game, a step, the talk with its CJK
// line and choices, a save, a walk behind a tree, the menu and a load.
TEST(DemoGame, SavesIntoTheDataFolderNeverTheGameFolder) {
  const std::string game = CopyDemo();
  const auto before = Listing(game);
  const std::string data = MakeTempDir();
  // The same list with a picture of the hero behind the tree top.
  const std::string shots = MakeTempDir();
  WriteFile(shots + "/play.input",
            ReadFile(kPlayInput) + "100 shot still_a.png\n120 shot still_b.png\n200 shot behind_tree.png\n");
  GameRun run = Play(game, data, 250, shots + "/play.input");
  ASSERT_EQ(run.exit_status, 0) << run.stderr_text;
  EXPECT_TRUE(run.boxes.empty());
  EXPECT_TRUE(InOrder(run.stderr_text,
                      {"demo: scene title (Continue disabled)", "demo: scene map (hero at 14, 9)",
                       "demo: hero at 14, 10",
                       "demo: message Mira: | Welcome to Marl town! | 欢迎来到马尔镇！ || What would you like to do?",
                       "demo: choices Fight the slime | Save the game | Goodbye", "demo: chose Save the game",
                       "demo: saved " + SaveFile(data), "demo: message The game was saved.", "demo: hero at 15, 6",
                       "demo: menu", "demo: loaded " + SaveFile(data), "demo: message The game was loaded."}));
  EXPECT_TRUE(fs::is_regular_file(SaveFile(data)));
  EXPECT_GT(fs::file_size(SaveFile(data)), 2400u);  // the footprints Table alone is 40 x 30 x 2 bytes
  EXPECT_EQ(Listing(game), before);

  // The hero at tile (15, 6), the view at (176, 0): the tree top of that
  // tile (tileset tile 7) covers his body at screen (304..335, 192..223),
  // his hair shows above it. The town's tone has red + 6 after one talk.
  const Screenshot shot = ReadScreenshot(shots + "/behind_tree.png");
  const Screenshot tiles = ReadScreenshot(kDemo + "/Graphics/Tilesets/Town.png");
  ASSERT_EQ(shot.width, 640);
  ASSERT_EQ(tiles.width, 256);
  for (auto [x, y] : {std::pair{10, 14}, {16, 10}, {20, 18}}) {
    uint32_t crown = tiles.At(224 + x, y);
    crown = (std::min<uint32_t>((crown >> 16) + 6, 255) << 16) | (crown & 0xFFFF);
    EXPECT_EQ(shot.At(304 + x, 192 + y), crown) << x << "," << y;
  }
  // Between frames 100 and 120 nothing moves but the water, whose autotile
  // shows another of its frames every 16 updates: the lake at the top right
  // changes, the grass and the path at the left do not.
  const Screenshot a = ReadScreenshot(shots + "/still_a.png");
  const Screenshot b = ReadScreenshot(shots + "/still_b.png");
  ASSERT_EQ(a.width, 640);
  ASSERT_EQ(b.width, 640);
  auto changed = [&](int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += a.At(x, y) != b.At(x, y);
    return n;
  };
  EXPECT_GT(changed(540, 10, 640, 80), 500);
  EXPECT_EQ(changed(0, 0, 240, 300), 0);

  const Screenshot hero = ReadScreenshot(kDemo + "/Graphics/Characters/Hero.png");
  // His hair (the frame facing right, row 2 of his sheet) above the tree top.
  EXPECT_EQ(shot.At(304 + 16, 176 + 8) & 0xFFFF, hero.At(16, 2 * 48 + 8) & 0xFFFF);
}

// The whole demo in one session (demo/tests/full_play.input): the title,
// the talk, a battle through rain, storm and snow to the victory, back in
// the town where the hero stood, a save, a walk, and a load that brings back
// the saved place and light. Each scene is checked in the trace and on the
// screen the list's shot lines write.
TEST(DemoGame, PlaysTheWholeDemoFromTitleThroughBattleToALoad) {
  const std::string data = MakeTempDir();
  const std::string shots = MakeTempDir();
  WriteFile(shots + "/full_play.input", ReadFile(kDemo + "/tests/full_play.input"));
  GameRun run = Play(kDemo, data, 1000, shots + "/full_play.input");
  ASSERT_EQ(run.exit_status, 0) << run.stderr_text;
  EXPECT_TRUE(run.boxes.empty());
  const std::string talk = "demo: message Mira: | Welcome to Marl town! | 欢迎来到马尔镇！ || What would you like to do?";
  EXPECT_TRUE(InOrder(
      run.stderr_text,
      {"demo: scene title (Continue disabled)", "demo: scene map (hero at 14, 9)", "demo: hero at 14, 10", talk,
       "demo: choices Fight the slime | Save the game | Goodbye", "demo: chose Fight the slime",
       "demo: scene battle", "demo: battle says A Slime and a Wisp appear!", "demo: weather Rain",
       "demo: battle says 22 damage.", "demo: battle says The Slime is beaten!", "demo: weather Storm",
       "demo: battle says 21 damage.", "demo: weather Snow", "demo: battle says A critical hit! 46 damage.",
       "demo: battle says The Wisp is beaten!", "demo: battle says Victory! The meadow is safe again.",
       "demo: battle ends", "demo: scene map (hero at 14, 10)",
       "demo: message The slime hopped away! | Battles won: 1", talk, "demo: chose Save the game",
       "demo: saved " + SaveFile(data), "demo: hero at 15, 6", "demo: menu", "demo: loaded " + SaveFile(data),
       "demo: message The game was loaded."}));

  auto shot = [&](const char* name) {
    Screenshot s = ReadScreenshot(shots + "/" + name + ".png");
    EXPECT_EQ(s.width, 640) << name;
    return s;
  };
  const Screenshot title = shot("01-title");
  const Screenshot talked = shot("02-talk");
  const Screenshot after_battle = shot("08-after-battle");
  const Screenshot saved = shot("09-saved");
  const Screenshot behind_tree = shot("10-behind-tree");
  const Screenshot loaded = shot("11-loaded");
  const Screenshot victory = shot("07-victory");
  ASSERT_EQ(loaded.width, 640);

  const Screenshot title_picture = ReadScreenshot(kDemo + "/Graphics/Titles/Title.png");
  ASSERT_EQ(title_picture.width, 640);
  EXPECT_EQ(title.At(10, 10), title_picture.At(10, 10));

  // The town above the message window, left of the animated water: the same
  // pixels when the hero stands on the same tile in the same light.
  auto town_differs = [](const Screenshot& a, const Screenshot& b) {
    int n = 0;
    for (int y = 100; y < 300; ++y)
      for (int x = 0; x < 440; ++x) n += a.At(x, y) != b.At(x, y);
    return n;
  };
  EXPECT_EQ(town_differs(talked, after_battle), 0) << "the battle returns to the town as it was";
  EXPECT_EQ(town_differs(saved, loaded), 0) << "the load brings back the saved place and light";
  EXPECT_GT(town_differs(saved, behind_tree), 1000) << "the hero walked between the save and the load";
  // The second talk warmed the light (a redder tone) before the save.
  EXPECT_GT(town_differs(talked, saved), 1000);

  // Weather over the battle field: bright drops or flakes in each of the
  // three rounds, none once the victory has cleared the sky.
  auto bright = [](const Screenshot& s) {
    int n = 0;
    for (int y = 70; y < 320; ++y)
      for (int x = 0; x < 640; ++x) {
        const uint32_t p = s.At(x, y);
        n += (p >> 16) > 200 && ((p >> 8) & 0xFF) > 200 && (p & 0xFF) > 200;
      }
    return n;
  };
  for (const char* name : {"04-battle-rain", "05-battle-storm", "06-battle-snow"}) {
    const Screenshot s = shot(name);
    if (s.width == 640) {
      EXPECT_GT(bright(s), 100) << name;
    }
  }
  EXPECT_LT(bright(victory), 20);
}

// Continue is offered when a save file exists and starts under the cursor;
// whatever the file holds, a damaged or foreign one gives the game's own
// message, and the file stays as it was.
TEST(DemoGame, DamagedSaveShowsTheGamesOwnMessage) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"text", "this is no save"},
      {"cut after the version", std::string("\x04\x08", 2)},
      {"a String claiming 2 GB", std::string("\x04\x08\"\xfd\xff\xff\xff\x7f", 8)},
      {"an Array, not a state", std::string("\x04\x08[\x06i\x06", 6)},
      {"an empty Hash", std::string("\x04\x08{\x00", 4)},
      {"an unknown class", std::string("\x04\x08o:\x0cNoSuchX\x00", 13)},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    const std::string data = MakeTempDir();
    WriteFile(SaveFile(data), bytes);
    GameRun run = Play(kDemo, data, 45, "30 down C\n31 up C\n");
    ASSERT_EQ(run.exit_status, 0) << run.stderr_text;
    EXPECT_TRUE(run.boxes.empty());
    EXPECT_TRUE(InOrder(run.stderr_text, {"demo: scene title (Continue enabled)", kCorruptMessage}));
    EXPECT_EQ(run.stderr_text.find("scene map"), std::string::npos);
    EXPECT_EQ(ReadFile(SaveFile(data)), bytes);
  }
}

// A save of this game whose values are out of range is repaired: the hero
// stands at the start instead of in the wall at (9999, 5).
TEST(DemoGame, SaveWithImpossiblePositionStartsAtTheStart) {
  const std::string data = MakeTempDir();
  // Marshal of {version: 1, hero_x: 9999, hero_y: 5}.
  WriteFile(SaveFile(data), std::string("\x04\x08{\x08:\x0cversioni\x06:\x0bhero_xi\x02\x0f\x27:\x0bhero_yi\x0a", 37));
  GameRun run = Play(kDemo, data, 80, "30 down C\n31 up C\n");
  ASSERT_EQ(run.exit_status, 0) << run.stderr_text;
  EXPECT_TRUE(InOrder(run.stderr_text, {"demo: loaded " + SaveFile(data), "demo: scene map (hero at 14, 9)"}));
}

// A save that cannot be written (here: no file may grow past 1500 bytes) is
// reported, and the older, larger save is still there, unchanged. The copy
// runs from a scripts file, since the player would otherwise write its
// scripts folder into a (larger) file in memory.
TEST(DemoGame, FailedSaveKeepsTheOlderSave) {
  const std::string game = CopyDemo();
  std::vector<resource::ScriptSection> sections;
  std::string error;
  ASSERT_TRUE(resource::ReadScriptsFolder(kDemo + "/Scripts", sections, &error)) << error;
  std::string scripts;
  ASSERT_TRUE(resource::EncodeScriptsFile(sections, scripts));
  WriteFile(game + "/Data/Scripts.rxdata", scripts);
  WriteFile(game + "/Game.ini", "[Game]\nTitle=Marl Demo\nScripts=Data/Scripts.rxdata\n");
  const std::string data = MakeTempDir();
  GameRun first = Play(game, data, 150, kPlayInput);
  ASSERT_EQ(first.exit_status, 0) << first.stderr_text;
  const std::string older = ReadFile(SaveFile(data));
  ASSERT_GT(older.size(), 1500u);
  GameRun second = Play(game, data, 150, kPlayInput, "", 1500);
  ASSERT_EQ(second.exit_status, 0) << second.stderr_text;
  EXPECT_TRUE(InOrder(second.stderr_text, {"demo: chose Save the game", "demo: message The game could not be saved."}));
  EXPECT_EQ(ReadFile(SaveFile(data)), older);
}

// A Title made of path pieces still names one folder inside marl/.
TEST(DemoGame, TitleThatLooksLikeAPathStaysInsideTheDataFolder) {
  const std::string game = CopyDemo();
  WriteFile(game + "/Game.ini", "[Game]\nTitle=../../escape/..\nScripts=Scripts\n");
  const std::string base = MakeTempDir();
  const std::string data = base + "/data";
  GameRun run = Play(game, data, 150, kPlayInput);
  ASSERT_EQ(run.exit_status, 0) << run.stderr_text;
  EXPECT_TRUE(InOrder(run.stderr_text, {"demo: message The game was saved."}));
  std::vector<std::string> folders;
  for (const auto& e : fs::directory_iterator(data + "/marl")) folders.push_back(e.path().filename().string());
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_EQ(folders[0].find('/'), std::string::npos);
  EXPECT_NE(folders[0].substr(0, 1), ".");
  EXPECT_TRUE(fs::is_regular_file(data + "/marl/" + folders[0] + "/Save1.dat"));
  EXPECT_FALSE(fs::exists(base + "/escape"));
  EXPECT_EQ(std::distance(fs::directory_iterator(base), fs::directory_iterator()), 1);
}

// The whole play script from a copy whose files and folders are read-only.
// (Run as root, the permissions do not stop writes; the unchanged listing
// shows that the game wrote nothing there either way.)
TEST(DemoGame, RunsFromAReadOnlyCopy) {
  const std::string game = CopyDemo();
  for (const auto& e : fs::recursive_directory_iterator(game))
    fs::permissions(e.path(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
  fs::permissions(game, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  const auto before = Listing(game);
  const std::string data = MakeTempDir();
  GameRun run = Play(game, data, 250, kPlayInput);
  ASSERT_EQ(run.exit_status, 0) << run.stderr_text;
  EXPECT_TRUE(InOrder(run.stderr_text, {"demo: message The game was saved.", "demo: message The game was loaded."}));
  EXPECT_EQ(Listing(game), before);
  // Give the copy back its write permission so the temporary folder can go.
  for (const auto& e : fs::recursive_directory_iterator(game))
    fs::permissions(e.path(), fs::perms::owner_write, fs::perm_options::add);
  fs::permissions(game, fs::perms::owner_write, fs::perm_options::add);
}

}  // namespace
}  // namespace marl::test
