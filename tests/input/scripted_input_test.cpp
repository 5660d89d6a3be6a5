// Scripted key events: the list format with its errors, key names, and the
// replay into the key state one frame at a time.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "input/kv_input.h"
#include "input/scripted_input.h"
#include "input_test_util.h"

namespace marl::input {
namespace {

using testing::KeyStateTest;
namespace pf = marl::platform;

// --- Key names -----------------------------------------------------------------

struct NameCase {
  // Key name as written in a list line; matching is not case-sensitive, as the "z", "ENTER" and
  // "f12" rows show.
  const char* name;
  // Expected key code, with 0 meaning the name is not recognised.
  int vk;
};

class KeyNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(KeyNames, Number) { EXPECT_EQ(VirtualKeyFromName(GetParam().name), GetParam().vk); }

// Windows virtual-key codes. Shift, Ctrl and Alt map to the left-hand keys. Function keys run F1
// to F12 with no leading zero or sign. A lone "F" is the letter F, not a function key.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyNames,
    ::testing::Values(NameCase{"Z", 0x5A}, NameCase{"X", 0x58}, NameCase{"C", 0x43},
                      NameCase{"A", 0x41}, NameCase{"S", 0x53}, NameCase{"D", 0x44},
                      NameCase{"Q", 0x51}, NameCase{"W", 0x57}, NameCase{"z", 0x5A},
                      NameCase{"7", 0x37}, NameCase{"Enter", 0x0D}, NameCase{"ENTER", 0x0D},
                      NameCase{"Return", 0x0D}, NameCase{"Escape", 0x1B}, NameCase{"Esc", 0x1B},
                      NameCase{"Space", 0x20}, NameCase{"Shift", 0xA0}, NameCase{"Ctrl", 0xA2},
                      NameCase{"Alt", 0xA4}, NameCase{"Left", 0x25}, NameCase{"Up", 0x26},
                      NameCase{"Right", 0x27}, NameCase{"Down", 0x28}, NameCase{"F1", 0x70},
                      NameCase{"F5", 0x74}, NameCase{"F6", 0x75}, NameCase{"F7", 0x76},
                      NameCase{"F8", 0x77}, NameCase{"F9", 0x78}, NameCase{"F12", 0x7B},
                      NameCase{"f12", 0x7B}, NameCase{"PageUp", 0x21}, NameCase{"PageDown", 0x22},
                      NameCase{"Insert", 0x2D}, NameCase{"Numpad0", 0x60}, NameCase{"Num4", 0x64},
                      // Unknown names.
                      NameCase{"F13", 0}, NameCase{"F0", 0}, NameCase{"F05", 0},
                      NameCase{"F+5", 0}, NameCase{"F", 0x46}, NameCase{"Foo", 0},
                      NameCase{"Numpad10", 0}, NameCase{"", 0}, NameCase{"!", 0}));

// --- Parsing -------------------------------------------------------------------

TEST(ParseInputScript, GoodLines) {
  // Covers comments, blank lines, extra spaces, a CRLF ending, a tab-indented comment, upper-case
  // action and key names, and a last line with no line feed. Frame 3 holds two events, so a frame
  // may repeat and the file order is kept.
  const std::string text =
      "# walk right, confirm\n"
      "\n"
      "1 down Right\n"
      "  3   up   right  \n"
      "3 down Enter\r\n"
      "\t# indented comment\n"
      "10 UP enter\n"
      "12 down F12";  // no final line feed
  std::vector<ScriptedKeyEvent> events;
  std::string error;
  ASSERT_TRUE(ParseInputScript(text, "walk.txt", &events, &error)) << error;
  // Holds only the three fields checked per event, in file order.
  struct E { int frame, vk; bool down; };
  const std::vector<E> expected = {
      {1, 0x27, true}, {3, 0x27, false}, {3, 0x0D, true}, {10, 0x0D, false}, {12, 0x7B, true}};
  ASSERT_EQ(events.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(events[i].frame, expected[i].frame) << i;
    EXPECT_EQ(events[i].vk, expected[i].vk) << i;
    EXPECT_EQ(events[i].down, expected[i].down) << i;
  }
}

// Each row becomes its own test, named by the lambda at the end of the instantiation below.
struct BadCase {
  const char* name;
  std::string text;
  // Compared in full, including the file name and the 1-based line number, which counts comment
  // and blank lines.
  std::string error;  // exact
};

class BadLines : public ::testing::TestWithParam<BadCase> {};

// A failed parse appends nothing: the list starts empty here and must still be empty.
TEST_P(BadLines, ReportFileLineAndReason) {
  std::vector<ScriptedKeyEvent> events;
  std::string error;
  EXPECT_FALSE(ParseInputScript(GetParam().text, "keys.txt", &events, &error));
  EXPECT_EQ(error, GetParam().error);
  EXPECT_TRUE(events.empty());
}

// Frame 0, negative frames and 99999999999 all fail as out of range. Frames may repeat but not go
// back, as the "5, 6, 4" row shows. A seed runs from 0 to 2^64-1. At most one seed line and one
// end line are allowed. A CRLF line still counts as one line.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadLines,
    ::testing::Values(
        BadCase{"UnknownKey", "1 down Z\n2 down Banana\n",
                "keys.txt:2: unknown key \"Banana\""},
        BadCase{"BadAction", "# c\n\n5 press Z\n",
                "keys.txt:3: expected down or up, got \"press\""},
        BadCase{"FrameZero", "0 down Z\n",
                "keys.txt:1: frame must be a whole number from 1 on, got \"0\""},
        BadCase{"NegativeFrame", "-3 down Z\n",
                "keys.txt:1: frame must be a whole number from 1 on, got \"-3\""},
        BadCase{"FrameNotANumber", "1 down Z\nx2 up Z\n",
                "keys.txt:2: frame must be a whole number from 1 on, got \"x2\""},
        BadCase{"FrameTooLarge", "99999999999 down Z\n",
                "keys.txt:1: frame must be a whole number from 1 on, got \"99999999999\""},
        BadCase{"TooFewFields", "1 down\n",
                "keys.txt:1: expected \"FRAME down KEY\" or \"FRAME up KEY\", got \"1 down\""},
        BadCase{"TooManyFields", "1 down Z X\n",
                "keys.txt:1: expected \"FRAME down KEY\" or \"FRAME up KEY\", got \"1 down Z X\""},
        BadCase{"FramesGoBack", "5 down Z\n6 up Z\n4 down X\n",
                "keys.txt:3: frame 4 comes after frame 6; frames must not go back"},
        BadCase{"CrLfLineNumbers", "1 down Z\r\n2 up Z\r\n3 down Nope\r\n",
                "keys.txt:3: unknown key \"Nope\""},
        BadCase{"SeedWithoutNumber", "seed\n", "keys.txt:1: expected \"seed NUMBER\", got \"seed\""},
        BadCase{"NegativeSeed", "seed -1\n",
                "keys.txt:1: the seed must be a whole number from 0 to 18446744073709551615, got \"-1\""},
        BadCase{"SeedTooLarge", "seed 18446744073709551616\n",
                "keys.txt:1: the seed must be a whole number from 0 to 18446744073709551615, got "
                "\"18446744073709551616\""},
        BadCase{"TwoSeeds", "seed 1\n1 down Z\nseed 2\n", "keys.txt:3: a second seed line"},
        BadCase{"EndZero", "end 0\n", "keys.txt:1: expected \"end UPDATES\" with a whole number from 1 on, got \"end 0\""},
        BadCase{"EndTwoNumbers", "end 3 4\n",
                "keys.txt:1: expected \"end UPDATES\" with a whole number from 1 on, got \"end 3 4\""},
        BadCase{"TwoEnds", "end 3\nend 4\n", "keys.txt:2: a second end line"}),
    [](const auto& info) { return std::string(info.param.name); });

// The optional settings argument receives the seed and the end count. "END" shows the keyword is
// not case-sensitive.
TEST(ParseInputScript, SeedAndEndLinesOfARecord) {
  std::vector<ScriptedKeyEvent> events;
  std::string error;
  InputScriptSettings settings;
  ASSERT_TRUE(ParseInputScript("# recorded\nseed 18446744073709551615\n3 down Z\nEND 120\n", "r", &events,
                               &error, &settings))
      << error;
  EXPECT_TRUE(settings.has_seed);
  EXPECT_EQ(settings.seed, 18446744073709551615ull);
  EXPECT_EQ(settings.end_after_updates, 120);
  ASSERT_EQ(events.size(), 1u);
  // Parsing again with the same settings object clears the earlier seed and end count instead of
  // keeping them.
  ASSERT_TRUE(ParseInputScript("1 down Z\n", "r", &events, &error, &settings));
  EXPECT_FALSE(settings.has_seed);
  EXPECT_EQ(settings.end_after_updates, 0);
}

// --- Replay ----------------------------------------------------------------------

class Replay : public KeyStateTest {
 protected:
  // Clears the listener and stops the list before the base teardown, so the next test starts with
  // the real keyboard and no listener.
  void TearDown() override {
    SetScriptedKeyListener(nullptr);
    StopInputScript();
    KeyStateTest::TearDown();
  }

  // Uses EXPECT rather than ASSERT, so a parse error fails the test but still returns whatever was
  // parsed.
  static std::vector<ScriptedKeyEvent> Parse(const std::string& text) {
    std::vector<ScriptedKeyEvent> events;
    std::string error;
    EXPECT_TRUE(ParseInputScript(text, "t", &events, &error)) << error;
    return events;
  }

  // Reads the platform key state for codes 1 to 255.
  static std::set<int> DownKeys() {
    std::set<int> s;
    for (int vk = 1; vk < 256; ++vk)
      if (pf::Keys().IsDown(vk)) s.insert(vk);
    return s;
  }
};

// Events of frame N take effect at the AdvanceFrame that begins frame N. The first advance
// therefore reports frame 1. Frame 3 both presses X and releases Z. Frame 5 shows the generic
// Shift code 0x10 next to left Shift 0xA0. Frame 7 has no events, so the state of frame 6 stays.
TEST_F(Replay, EventsAreAppliedInTheFrameThatBegins) {
  StartInputEvents(Parse("1 down Z\n3 down X\n3 up Z\n5 down Shift\n6 up Shift\n6 up X\n"));
  EXPECT_TRUE(pf::Keys().IsScripted());
  const std::vector<std::set<int>> expected = {
      {0x5A}, {0x5A}, {0x58}, {0x58}, {0x58, 0xA0, 0x10}, {}, {}};
  for (size_t f = 0; f < expected.size(); ++f) {
    AdvanceFrame();
    EXPECT_EQ(InputScriptFrame(), static_cast<int>(f + 1));
    EXPECT_EQ(DownKeys(), expected[f]) << "frame " << f + 1;
  }
}

// An event for frame 4 has no effect on frames 1 to 3.
TEST_F(Replay, LaterFramesWaitTheirTurn) {
  StartInputEvents(Parse("4 down F12\n"));
  for (int f = 1; f <= 3; ++f) {
    AdvanceFrame();
    EXPECT_FALSE(pf::Keys().IsDown(pf::kVkF12)) << f;
  }
  AdvanceFrame();
  EXPECT_TRUE(pf::Keys().IsDown(pf::kVkF12));
}

// Hold presses a real key. Starting a list releases it, so only the list decides what is down.
// Stopping releases the scripted keys too.
TEST_F(Replay, StartLetsGoOfRealKeysAndStopGivesTheKeyboardBack) {
  Hold(pf::kVkLeft);
  StartInputEvents(Parse("1 down Z\n"));
  EXPECT_FALSE(pf::Keys().IsDown(pf::kVkLeft));
  AdvanceFrame();
  EXPECT_TRUE(pf::Keys().IsDown('Z'));
  StopInputScript();
  EXPECT_FALSE(InputScriptActive());
  EXPECT_FALSE(pf::Keys().IsScripted());
  EXPECT_FALSE(pf::Keys().IsDown('Z'));
  // Without a list, advancing does nothing.
  AdvanceFrame();
  EXPECT_EQ(InputScriptFrame(), 0);
}

TEST_F(Replay, TheInputObjectSeesAFrameEventsInThatFrame) {
  // The host advances the list before anything of the frame reads keys, so
  // the script's Input.update of frame N sees the events of frame N.
  StartInputEvents(Parse("2 down C\n4 up C\n5 down Left\n5 down Up\n"));
  // No joystick, so only the keyboard feeds the input object.
  CKvInput in(nullptr);
  std::string trigger, press;
  for (int f = 1; f <= 6; ++f) {
    AdvanceFrame();
    // Update reads keys after AdvanceFrame, the same order the host uses in each frame.
    in.Update();
    trigger += in.Triggered(kButtonC) ? '1' : '0';
    press += in.Pressed(kButtonC) ? '1' : '0';
  }
  // C goes down in frame 2, so it triggers only there. It stays pressed through frame 3 and is
  // released in frame 4, giving "011000".
  EXPECT_EQ(trigger, "010000");
  EXPECT_EQ(press, "011000");
  // Left and Up together give 7, the numpad position of up-left.
  EXPECT_EQ(in.Dir8(), 7);
}

TEST_F(Replay, TheListenerHearsEveryEventInOrder) {
  // The lambda captures nothing, so the log lives in a static. It is cleared first because it
  // outlives the test.
  static std::vector<std::pair<int, bool>> heard;
  heard.clear();
  SetScriptedKeyListener([](int vk, bool down) { heard.push_back({vk, down}); });
  StartInputEvents(Parse("1 down Alt\n1 down Enter\n2 up Enter\n2 up Alt\n"));
  AdvanceFrame();
  // Frame 1 alone is delivered on the first advance, in file order.
  EXPECT_EQ(heard, (std::vector<std::pair<int, bool>>{{0xA4, true}, {0x0D, true}}));
  AdvanceFrame();
  EXPECT_EQ(heard.size(), 4u);
  // Within frame 2 Enter comes up before Alt, in the file's order, so Alt's release is the fourth
  // event.
  EXPECT_EQ(heard[3], (std::pair<int, bool>{0xA4, false}));
}

class ScriptFile : public Replay {
 protected:
  void SetUp() override {
    Replay::SetUp();
    // The process id keeps parallel test runs from sharing a folder.
    dir_ = std::filesystem::temp_directory_path() /
           ("marl_input_script_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    // Unsets the variable so later tests do not start a list from it. The base teardown then stops
    // any list still running.
    unsetenv("MARL_INPUT_SCRIPT");
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    Replay::TearDown();
  }
  std::string Write(const std::string& name, const std::string& text) {
    std::string path = (dir_ / name).string();
    std::ofstream(path) << text;
    return path;
  }
  std::filesystem::path dir_;
};

TEST_F(ScriptFile, LoadsAndPlays) {
  // The event is on frame 2, so two advances are needed before Space is down.
  std::string path = Write("ok.txt", "2 down Space\n");
  std::string error;
  ASSERT_TRUE(StartInputScript(path, &error)) << error;
  EXPECT_TRUE(InputScriptActive());
  AdvanceFrame();
  AdvanceFrame();
  EXPECT_TRUE(pf::Keys().IsDown(pf::kVkSpace));
}

TEST_F(ScriptFile, BadLineNamesTheFileAndDoesNotStart) {
  std::string path = Write("bad.txt", "1 down Z\n\n3 sideways Z\n");
  std::string error;
  EXPECT_FALSE(StartInputScript(path, &error));
  EXPECT_EQ(error, path + ":3: expected down or up, got \"sideways\"");
  EXPECT_FALSE(InputScriptActive());
  // A failed start leaves neither a list nor the scripted keyboard in place.
  EXPECT_FALSE(pf::Keys().IsScripted());
}

TEST_F(ScriptFile, MissingFile) {
  std::string path = (dir_ / "absent.txt").string();
  std::string error;
  EXPECT_FALSE(StartInputScript(path, &error));
  // An unreadable file is reported with its path but no line number.
  EXPECT_EQ(error, path + ": cannot read the input script");
  EXPECT_FALSE(InputScriptActive());
}

TEST_F(ScriptFile, Environment) {
  std::string error;
  // With the variable unset there is nothing to start, and that counts as success.
  unsetenv("MARL_INPUT_SCRIPT");
  EXPECT_TRUE(StartInputScriptFromEnvironment(&error));
  EXPECT_FALSE(InputScriptActive());

  setenv("MARL_INPUT_SCRIPT", Write("env_bad.txt", "1 down Nothing\n").c_str(), 1);
  EXPECT_FALSE(StartInputScriptFromEnvironment(&error));
  // Checked with find, since the message begins with the full temporary path.
  EXPECT_NE(error.find("env_bad.txt:1: unknown key \"Nothing\""), std::string::npos) << error;
  EXPECT_FALSE(InputScriptActive());

  // A good file named by the variable starts the list, and frame 1 presses F12.
  setenv("MARL_INPUT_SCRIPT", Write("env_ok.txt", "1 down F12\n").c_str(), 1);
  EXPECT_TRUE(StartInputScriptFromEnvironment(&error)) << error;
  EXPECT_TRUE(InputScriptActive());
  AdvanceFrame();
  EXPECT_TRUE(pf::Keys().IsDown(pf::kVkF12));
}

}  // namespace
}  // namespace marl::input
