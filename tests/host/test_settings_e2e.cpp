// The settings dialog and the persisted settings in whole games: each game
// runs headless in a process of its own, a scripted input list opens the
// dialog with F1 and works it as a player would, and the settings file the
// game leaves behind tells what was stored.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game_runner.h"
#include "input/kv_input.h"
#include "platform/settings_store.h"

namespace marl::test {
namespace {

constexpr const char kKey[] = "Software\\Corvane\\Marl";

// A game that runs for `frames` frames and then ends.
GameSpec Game(int frames, const std::string& keys) {
  GameSpec spec;
  spec.sections = {{0, "Main", std::to_string(frames) + ".times { Graphics.update }\n"}};
  spec.files["keys.txt"] = keys;
  spec.env["MARL_INPUT_SCRIPT"] = "keys.txt";
  return spec;
}

std::string Hex(const input::ButtonAssign& a) {
  static const char* kHex = "0123456789abcdef";
  std::string s;
  for (uint8_t b : a) {
    s += kHex[b >> 4];
    s += kHex[b & 15];
  }
  return s;
}

// A settings file with all five values.
std::string SettingsFile(int smooth, int vsync, int music, int sound, const input::ButtonAssign& assign) {
  return std::string("[") + kKey + "]\nSmoothMode=dword:" + std::to_string(smooth) +
         "\nWaitForVsync=dword:" + std::to_string(vsync) + "\nPlayMusic=dword:" + std::to_string(music) +
         "\nPlaySound=dword:" + std::to_string(sound) + "\nButtonAssign=binary:" + Hex(assign) + "\n";
}

struct Stored {
  std::optional<uint32_t> smooth, vsync, music, sound;
  std::optional<std::vector<uint8_t>> assign;
};

Stored ReadStored(const GameRun& run) {
  platform::SettingsStore store(run.folder + "/.settings.ini");
  return {store.GetDword(kKey, "SmoothMode"), store.GetDword(kKey, "WaitForVsync"),
          store.GetDword(kKey, "PlayMusic"), store.GetDword(kKey, "PlaySound"),
          store.GetBinary(kKey, "ButtonAssign")};
}

std::vector<uint8_t> Bytes(const input::ButtonAssign& a) { return {a.begin(), a.end()}; }

TEST(SettingsGame, F1SpaceEnterTogglesSmoothModeAndItIsStored) {
  // The list of the issue: F1 opens the dialog in frame 5, the dialog's own
  // frames go on counting, Space in frame 10 toggles the first check box,
  // Enter in frame 14 confirms.
  GameSpec spec = Game(30, "5 down F1\n6 up F1\n10 down Space\n11 up Space\n14 down Enter\n15 up Enter\n");
  spec.files[".settings.ini"] = SettingsFile(0, 0, 1, 1, input::DefaultButtonAssign());
  GameRun run = RunGame(spec);
  EXPECT_EQ(run.result, 0) << run.stderr_text;
  Stored s = ReadStored(run);
  EXPECT_EQ(s.smooth, 1u);
  EXPECT_EQ(s.vsync, 0u);
  EXPECT_EQ(s.music, 1u);
  EXPECT_EQ(s.assign, Bytes(input::DefaultButtonAssign()));
}

TEST(SettingsGame, StoredByteFiveShowsAsNoneAndChoosingNoneStoresZero) {
  input::ButtonAssign assign = input::DefaultButtonAssign();
  assign[0] = 5;
  {
    // Confirming without touching the list keeps the byte as it was.
    GameSpec spec = Game(20, "2 down F1\n3 up F1\n4 down Enter\n5 up Enter\n");
    spec.files[".settings.ini"] = SettingsFile(1, 0, 1, 1, assign);
    EXPECT_EQ(ReadStored(RunGame(spec)).assign, Bytes(assign));
  }
  // Ctrl+Tab to the gamepad page (focus on list 1001, which shows "-"),
  // Home chooses "-", Enter confirms.
  GameSpec spec = Game(30, "2 down F1\n3 up F1\n4 down Ctrl\n5 down Tab\n6 up Tab\n7 up Ctrl\n"
                           "8 down Home\n9 up Home\n10 down Enter\n11 up Enter\n");
  spec.files[".settings.ini"] = SettingsFile(1, 0, 1, 1, assign);
  GameRun run = RunGame(spec);
  input::ButtonAssign expected = assign;
  expected[0] = 0;
  EXPECT_EQ(ReadStored(run).assign, Bytes(expected)) << run.stderr_text;
}

TEST(SettingsGame, ChoosingRInTheSpaceListStoresEighteen) {
  GameSpec spec = Game(30, "2 down F1\n3 up F1\n4 down Ctrl\n5 down Tab\n6 up Tab\n7 down Tab\n8 up Tab\n"
                           "9 up Ctrl\n10 down R\n11 up R\n12 down Enter\n13 up Enter\n");
  GameRun run = RunGame(spec);
  input::ButtonAssign expected = input::DefaultButtonAssign();
  expected[10] = 18;
  EXPECT_EQ(ReadStored(run).assign, Bytes(expected)) << run.stderr_text;
}

TEST(SettingsGame, GamepadResetLeavesTheKeyboardBytes) {
  input::ButtonAssign assign;
  for (int i = 0; i < 25; ++i) assign[i] = static_cast<uint8_t>(i % 2 ? 0 : 17);
  // Gamepad page, Alt+R.
  GameSpec spec = Game(30, "2 down F1\n3 up F1\n4 down Ctrl\n5 down Tab\n6 up Tab\n7 up Ctrl\n"
                           "8 down Alt\n9 down R\n10 up R\n11 up Alt\n12 down Enter\n13 up Enter\n");
  spec.files[".settings.ini"] = SettingsFile(1, 0, 1, 1, assign);
  GameRun run = RunGame(spec);
  input::ButtonAssign expected = assign;
  for (int i = 0; i < 10; ++i) expected[i] = input::DefaultButtonAssign()[i];
  EXPECT_EQ(ReadStored(run).assign, Bytes(expected)) << run.stderr_text;
}

TEST(SettingsGame, UntickingMusicStoresZero) {
  GameSpec spec = Game(30, "2 down F1\n3 up F1\n4 down Tab\n5 up Tab\n6 down Tab\n7 up Tab\n"
                           "8 down Space\n9 up Space\n10 down Enter\n11 up Enter\n");
  GameRun run = RunGame(spec);
  Stored s = ReadStored(run);
  EXPECT_EQ(s.music, 0u) << run.stderr_text;
  EXPECT_EQ(s.sound, 1u);
}

TEST(SettingsGame, CancelChangesNothing) {
  input::ButtonAssign assign = input::DefaultButtonAssign();
  assign[3] = 0;
  const std::string before = SettingsFile(1, 0, 1, 0, assign);
  // Untick smooth mode, tick vsync, change two lists on two pages, Escape.
  GameSpec spec = Game(40, "2 down F1\n3 up F1\n4 down Space\n5 up Space\n6 down Tab\n7 up Tab\n"
                           "8 down Space\n9 up Space\n10 down Ctrl\n11 down Tab\n12 up Tab\n"
                           "13 down Down\n14 up Down\n15 down Tab\n16 up Tab\n17 up Ctrl\n"
                           "18 down X\n19 up X\n20 down Escape\n21 up Escape\n");
  spec.files[".settings.ini"] = before;
  GameRun run = RunGame(spec);
  Stored s = ReadStored(run);
  EXPECT_EQ(s.smooth, 1u) << run.stderr_text;
  EXPECT_EQ(s.vsync, 0u);
  EXPECT_EQ(s.music, 1u);
  EXPECT_EQ(s.sound, 0u);
  EXPECT_EQ(s.assign, Bytes(assign));
}

TEST(SettingsGame, AFirstStartWritesAllFiveValues) {
  GameSpec spec;
  spec.sections = {{0, "Main", "Graphics.update\n"}};
  GameRun run = RunGame(spec);
  Stored s = ReadStored(run);
  ASSERT_TRUE(s.smooth.has_value());
  EXPECT_LE(*s.smooth, 1u);
  EXPECT_EQ(s.vsync, 0u);
  EXPECT_EQ(s.music, 1u);
  EXPECT_EQ(s.sound, 1u);
  EXPECT_EQ(s.assign, Bytes(input::DefaultButtonAssign()));
}

TEST(SettingsGame, BadValuesKeepTheirDefaults) {
  GameSpec spec;
  spec.sections = {{0, "Main", "Graphics.update\n"}};
  spec.files[".settings.ini"] = std::string("[") + kKey +
                                "]\nSmoothMode=dword:7\nWaitForVsync=binary:01000000\n"
                                "PlayMusic=dword:99999999999\nPlaySound=dword:-1\n"
                                "ButtonAssign=binary:0b0c0zzz\n";
  GameRun run = RunGame(spec);
  EXPECT_EQ(run.result, 0);
  Stored s = ReadStored(run);
  EXPECT_EQ(s.smooth, 7u) << "any number is a valid smooth mode (nonzero: on)";
  EXPECT_EQ(s.vsync, 0u);
  EXPECT_EQ(s.music, 1u);
  EXPECT_EQ(s.sound, 1u);
  EXPECT_EQ(s.assign, Bytes(input::DefaultButtonAssign()));
}

TEST(SettingsGame, AStoreThatCannotBeWrittenLeavesTheGameRunningAndTheOldFileWhole) {
  // The dialog changes smooth mode, so the game's end has something new to
  // write; no file may grow past 200 bytes, so the new settings file cannot
  // be written (the old one is longer).
  GameSpec spec = Game(20, "2 down F1\n3 up F1\n4 down Space\n5 up Space\n6 down Enter\n7 up Enter\n");
  spec.sections.push_back({1, "After", "p :ran\n"});
  const std::string before = "; settings of the test, padded past the size limit" + std::string(160, '.') + "\n" +
                             SettingsFile(1, 0, 1, 1, input::DefaultButtonAssign());
  ASSERT_GT(before.size(), 200u);
  spec.files[".settings.ini"] = before;
  spec.file_size_limit = 200;
  GameRun run = RunGame(spec);
  EXPECT_EQ(run.exit_status, 0) << run.stderr_text;
  EXPECT_EQ(run.result, 0);
  ASSERT_EQ(run.boxes.size(), 1u) << run.stderr_text;
  EXPECT_EQ(run.boxes[0], ":ran");
  EXPECT_EQ(ReadFile(run.folder + "/.settings.ini"), before);
  for (const auto& entry : std::filesystem::directory_iterator(run.folder)) {
    EXPECT_EQ(entry.path().filename().string().find(".marl-tmp"), std::string::npos)
        << "a temporary file was left: " << entry.path();
  }
}

TEST(SettingsGame, KeysPressedInTheDialogDoNotReachInput) {
  // The game notes every new press of C (Space, Enter) and A (Z). The
  // dialog takes Space and Enter; Z after it reaches the game.
  GameSpec spec;
  spec.sections = {{0, "Main",
                    "t = ''\n30.times { |f|\n  Graphics.update\n  Input.update\n"
                    "  t << \"#{f}:C \" if Input.trigger?(Input::C)\n"
                    "  t << \"#{f}:A \" if Input.trigger?(Input::A)\n}\nprint t\n"}};
  spec.files["keys.txt"] = "3 down F1\n4 up F1\n6 down Space\n7 up Space\n9 down Enter\n12 up Enter\n"
                           "20 down Z\n21 up Z\n";
  spec.env["MARL_INPUT_SCRIPT"] = "keys.txt";
  GameRun run = RunGame(spec);
  ASSERT_EQ(run.boxes.size(), 1u) << run.stderr_text;
  // The dialog ran the list's frames 4 to 9 inside the game's third update,
  // so frame 20 of the list ends the game's update number 12.
  EXPECT_EQ(run.boxes[0], "12:A ");
}

TEST(SettingsGame, DialogFramesCountTowardsTheFrameLimit) {
  // A game that never ends by itself, with the dialog left open: the
  // player's frame limit still ends it.
  GameSpec spec = Game(1000000, "2 down F1\n3 up F1\n");
  spec.env["MARL_FRAME_LIMIT"] = "20";
  GameRun run = RunGame(spec);
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(run.exit_status, 0) << run.stderr_text;
}

TEST(SettingsGame, ALongStayInTheDialogIsNoHang) {
  // Real time, with a watchdog ten times faster than the real one (it fires
  // after a second without Graphics.update): the dialog stays open for 80
  // frames, two seconds.
  GameSpec spec;
  spec.sections = {{0, "Main", "10.times { Graphics.update }\np :done\n"}};
  spec.files["keys.txt"] = "2 down F1\n3 up F1\n82 down Escape\n83 up Escape\n";
  spec.env["MARL_INPUT_SCRIPT"] = "keys.txt";
  spec.env["MARL_WATCHDOG_TICK_MS"] = "20";
  spec.virtual_clock = false;
  GameRun run = RunGame(spec);
  ASSERT_EQ(run.boxes.size(), 1u) << run.stderr_text;
  EXPECT_EQ(run.boxes[0], ":done");
}

TEST(SettingsGame, AfterALongStayTheGameRunsAtItsRate) {
  // Fifteen seconds in the dialog (600 frames at 40 per second), then 40
  // updates take one second: the stay neither makes the game catch up nor
  // drops frames.
  GameSpec spec;
  spec.sections = {{0, "Main",
                    "tick = Win32API.new('kernel32', 'GetTickCount', '', 'l')\n"
                    "3.times { Graphics.update }\n"
                    "t0 = tick.call\nc0 = Graphics.frame_count\n"
                    "40.times { Graphics.update }\n"
                    "p tick.call - t0, Graphics.frame_count - c0\n"}};
  spec.files["keys.txt"] = "1 down F1\n2 up F1\n601 down Escape\n602 up Escape\n";
  spec.env["MARL_INPUT_SCRIPT"] = "keys.txt";
  GameRun run = RunGame(spec);
  ASSERT_EQ(run.boxes.size(), 1u) << run.stderr_text;
  EXPECT_EQ(run.boxes[0], "1000\n40");
}

}  // namespace
}  // namespace marl::test
