// The session recorder: keyboard events held back to the frame start, the
// record's text, and a replay of the record that sees the same keys on the
// same frames as the recorded session did.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "input/input_recorder.h"
#include "input/kv_input.h"
#include "input/scripted_input.h"
#include "input_test_util.h"

namespace marl::input {
namespace {

using testing::FakeJoystick;
using testing::KeyStateTest;
namespace pf = marl::platform;

class Recorder : public KeyStateTest {
 protected:
  void SetUp() override {
    KeyStateTest::SetUp();
    path_ = (std::filesystem::temp_directory_path() / ("marl_record_" + std::to_string(getpid()) + ".txt")).string();
  }
  void TearDown() override {
    StopSessionRecording();
    StopInputScript();
    std::error_code ec;
    std::filesystem::remove(path_, ec);
    KeyStateTest::TearDown();
  }
  std::string Text() const {
    std::ifstream in(path_);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static std::set<int> DownKeys() {
    std::set<int> s;
    for (int vk = 1; vk < 256; ++vk)
      if (pf::Keys().IsDown(vk)) s.insert(vk);
    return s;
  }
  std::string path_;
};

TEST_F(Recorder, KeyboardEventsWaitForTheNextFrameAndAreWritten) {
  std::string error;
  ASSERT_TRUE(StartSessionRecording(path_, 42, &error)) << error;
  EXPECT_TRUE(SessionRecording());
  AdvanceFrame();  // frame 1
  pf::Keys().FromDevice('Z', true);
  EXPECT_FALSE(pf::Keys().IsDown('Z'));  // held back until the frame begins
  AdvanceFrame();                        // frame 2
  EXPECT_TRUE(pf::Keys().IsDown('Z'));
  // Key repeats, then a tap shorter than a frame: down now, up a frame later.
  pf::Keys().FromDevice('Z', true);
  pf::Keys().FromDevice('Z', true);
  pf::Keys().FromDevice(pf::kVkSpace, true);
  pf::Keys().FromDevice(pf::kVkSpace, false);
  pf::Keys().FromDevice(pf::kVkRShift, true);
  pf::Keys().FromDevice(0xBA, true);  // a key without a name in lists: left out
  AdvanceFrame();                     // frame 3
  EXPECT_EQ(DownKeys(), (std::set<int>{'Z', pf::kVkSpace, pf::kVkRShift, pf::kVkShift}));
  AdvanceFrame();  // frame 4
  EXPECT_EQ(DownKeys(), (std::set<int>{'Z', pf::kVkRShift, pf::kVkShift}));
  // A press, release and press again within one frame take three frames.
  pf::Keys().FromDevice(pf::kVkF12, true);
  pf::Keys().FromDevice(pf::kVkF12, false);
  pf::Keys().FromDevice(pf::kVkF12, true);
  pf::Keys().FromDevice('Z', false);
  AdvanceFrame();  // 5
  AdvanceFrame();  // 6
  AdvanceFrame();  // 7
  RecordSessionEnd(6);
  RecordSessionEnd(7);  // only the first end counts
  StopSessionRecording();
  EXPECT_FALSE(SessionRecording());
  EXPECT_EQ(Text(),
            "# The keys of a recorded session: FRAME down|up KEY, Ruby's rand seed, and\n"
            "# the update after which the window was closed. Replay: marl --input FILE\n"
            "seed 42\n"
            "2 down Z\n"
            "3 down space\n"
            "3 down rshift\n"
            "4 up space\n"
            "5 down F12\n"
            "5 up Z\n"
            "6 up F12\n"
            "7 down F12\n"
            "end 6\n");
  // The keyboard is back: events set the state at once.
  pf::Keys().FromDevice('X', true);
  EXPECT_TRUE(pf::Keys().IsDown('X'));
}

// A session of keyboard events arriving between frames, recorded; the record
// replayed frame by frame gives the same keys and the same Input buttons.
TEST_F(Recorder, TheReplayOfARecordSeesWhatTheSessionSaw) {
  const std::map<int, std::vector<std::pair<int, bool>>> typed = {
      {1, {{pf::kVkRight, true}}},
      {3, {{'C', true}, {'C', false}}},
      {4, {{pf::kVkRight, false}, {pf::kVkUp, true}, {pf::kVkRight, true}}},
      {6, {{pf::kVkLShift, true}, {'Z', true}, {'Z', false}, {'Z', true}}},
      {7, {{pf::kVkNumpad0 + 8, true}, {pf::kVkRight, false}}},
      {9, {{pf::kVkLShift, false}, {pf::kVkUp, false}, {'Z', false}, {pf::kVkNumpad0 + 8, false}}},
  };
  std::string error;
  ASSERT_TRUE(StartSessionRecording(path_, 7, &error)) << error;
  std::vector<std::set<int>> seen;
  std::string buttons;
  {
    CKvInput in(nullptr);
    for (int frame = 1; frame <= 12; ++frame) {
      if (auto it = typed.find(frame - 1); it != typed.end()) {
        for (auto [vk, down] : it->second) pf::Keys().FromDevice(vk, down);
      }
      AdvanceFrame();
      in.Update();
      seen.push_back(DownKeys());
      buttons += std::to_string(in.Dir8()) + (in.Triggered(kButtonC) ? "c" : "-") +
                 (in.Pressed(kButtonA) ? "a" : "-") + " ";
    }
  }
  RecordSessionEnd(12);
  StopSessionRecording();
  pf::Keys().ReleaseAll();

  std::vector<ScriptedKeyEvent> events;
  InputScriptSettings settings;
  ASSERT_TRUE(ParseInputScript(Text(), path_, &events, &error, &settings)) << error;
  EXPECT_TRUE(settings.has_seed);
  EXPECT_EQ(settings.seed, 7u);
  EXPECT_EQ(settings.end_after_updates, 12);
  StartInputEvents(events, settings);
  CKvInput in(nullptr);
  std::string replayed;
  for (int frame = 1; frame <= 12; ++frame) {
    AdvanceFrame();
    in.Update();
    EXPECT_EQ(DownKeys(), seen[frame - 1]) << "frame " << frame;
    replayed += std::to_string(in.Dir8()) + (in.Triggered(kButtonC) ? "c" : "-") +
                (in.Pressed(kButtonA) ? "a" : "-") + " ";
  }
  EXPECT_EQ(replayed, buttons);
  // The tap of C reached the game: triggered in one frame.
  EXPECT_NE(buttons.find('c'), std::string::npos) << buttons;
}

// Key messages come with the keys, at the frame start, as in a replay.
TEST_F(Recorder, TheKeyListenerHearsAppliedKeys) {
  static std::vector<std::pair<int, bool>> heard;
  heard.clear();
  SetScriptedKeyListener([](int vk, bool down) { heard.push_back({vk, down}); });
  std::string error;
  ASSERT_TRUE(StartSessionRecording(path_, 1, &error)) << error;
  pf::Keys().FromDevice(pf::kVkF1, true);
  pf::Keys().FromDevice(pf::kVkF1, true);  // a repeat
  EXPECT_TRUE(heard.empty());
  AdvanceFrame();
  pf::Keys().FromDevice(pf::kVkF1, false);
  AdvanceFrame();
  SetScriptedKeyListener(nullptr);
  EXPECT_EQ(heard, (std::vector<std::pair<int, bool>>{{pf::kVkF1, true}, {pf::kVkF1, false}}));
}

TEST_F(Recorder, TheJoystickIsLeftOutWhileRecording) {
  auto shared = std::make_shared<FakeJoystick::Shared>();
  shared->position.x = 0;  // pushed left
  CKvInput in(std::make_unique<FakeJoystick>(shared));
  std::string error;
  ASSERT_TRUE(StartSessionRecording(path_, 1, &error)) << error;
  AdvanceFrame();
  in.Update();
  EXPECT_FALSE(in.Pressed(kButtonLeft));
  StopSessionRecording();
  in.Update();
  EXPECT_TRUE(in.Pressed(kButtonLeft));
}

TEST_F(Recorder, AFileThatCannotBeWrittenIsAClearError) {
  std::string error;
  EXPECT_FALSE(StartSessionRecording("/nonexistent/folder/rec.txt", 1, &error));
  EXPECT_EQ(error.rfind("/nonexistent/folder/rec.txt: cannot write the record: ", 0), 0u) << error;
  EXPECT_FALSE(SessionRecording());
  pf::Keys().FromDevice('Z', true);
  EXPECT_TRUE(pf::Keys().IsDown('Z'));
}

// Every key the keyboard can send has a name that reads back as that key.
TEST(KeyNamesOfRecords, EveryKeyboardKeyRoundTrips) {
  std::vector<int> keys = {pf::kVkBack,    pf::kVkTab,      pf::kVkReturn,   pf::kVkPause,    pf::kVkCapital,
                           pf::kVkEscape,  pf::kVkSpace,    pf::kVkPrior,    pf::kVkNext,     pf::kVkEnd,
                           pf::kVkHome,    pf::kVkLeft,     pf::kVkUp,       pf::kVkRight,    pf::kVkDown,
                           pf::kVkInsert,  pf::kVkDelete,   pf::kVkMultiply, pf::kVkAdd,      pf::kVkSubtract,
                           pf::kVkDecimal, pf::kVkDivide,   pf::kVkLShift,   pf::kVkRShift,   pf::kVkLControl,
                           pf::kVkRControl, pf::kVkLMenu,   pf::kVkRMenu};
  for (int i = 0; i < 26; ++i) keys.push_back(pf::kVkA + i);
  for (int i = 0; i < 10; ++i) keys.push_back(pf::kVk0 + i);
  for (int i = 0; i < 10; ++i) keys.push_back(pf::kVkNumpad0 + i);
  for (int i = 0; i < 12; ++i) keys.push_back(pf::kVkF1 + i);
  for (int vk : keys) {
    const std::string name = KeyNameFromVirtualKey(vk);
    EXPECT_FALSE(name.empty()) << vk;
    EXPECT_EQ(VirtualKeyFromName(name), vk) << name;
  }
  EXPECT_EQ(KeyNameFromVirtualKey(0xBA), "");
  EXPECT_EQ(KeyNameFromVirtualKey(-1), "");
  EXPECT_EQ(KeyNameFromVirtualKey(300), "");
}

}  // namespace
}  // namespace marl::input
