// A whole game driven by a scripted key list: the player runs headless on a
// small game folder, the list presses keys on given frames (F12 among them,
// which resets the game), and the game reports what Input told it through a
// message box, which the player copies into the message log.
//
// Needs the player program of the same build; without it the tests skip.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "input/kv_input.h"
#include "platform/settings_store.h"

namespace marl::input {
namespace {

namespace fs = std::filesystem;

// Every frame the game reads Input once and notes, with its run and its
// frame within the run: new presses of C, A and R, and changes of dir8/dir4.
// On the eighth frame of the second run it shows its notes and ends.
constexpr const char* kGameScript = R"RUBY(
$runs = ($runs || 0) + 1
$trace ||= ""
frame = 0
last_dir = 0
loop do
  frame += 1
  Input.update
  $trace << "r#{$runs}f#{frame}:C " if Input.trigger?(Input::C)
  $trace << "r#{$runs}f#{frame}:A " if Input.trigger?(Input::A)
  $trace << "r#{$runs}f#{frame}:R " if Input.trigger?(Input::R)
  if Input.dir8 != last_dir
    last_dir = Input.dir8
    $trace << "r#{$runs}f#{frame}:d#{last_dir}/#{Input.dir4} "
  end
  if $runs == 2 && frame == 8
    print $trace
    break
  end
  Graphics.update
end
)RUBY";

class PlayerInputScript : public ::testing::Test {
 protected:
  void SetUp() override {
    player_ = std::string(MARL_BINARY_DIR) + "/player/marl";
    if (!fs::exists(player_)) GTEST_SKIP() << "the player is not built: " << player_;
    dir_ = fs::temp_directory_path() /
           ("marl_player_input_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "game" / "Scripts");
    Write("game/Game.ini", "[Game]\nTitle=Input test\nScripts=Scripts\n");
    Write("game/Scripts/001_Main.rb", kGameScript);
  }
  void TearDown() override {
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(Path(name), std::ios::binary) << text;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // The texts of the message boxes in a message log.
  static std::vector<std::string> MessageBodies(const std::string& log) {
    std::vector<std::string> bodies;
    const std::string head = "--- message box\n", tail = "\n--- end";
    for (size_t at = log.find(head); at != std::string::npos; at = log.find(head, at)) {
      size_t text = log.find('\n', at + head.size());  // after the title line
      size_t end = log.find(tail, at);
      if (text == std::string::npos || end == std::string::npos || end < text) break;
      bodies.push_back(log.substr(text + 1, end - text - 1));
      at = end;
    }
    return bodies;
  }

  // Runs the player on the game with the key list; returns its exit status.
  int Run(const std::string& keys) {
    Write("keys.txt", keys);
    std::string command = "env MARL_HEADLESS=1 MARL_SETTINGS='" + Path("settings.ini") +
                          "' MARL_MESSAGE_LOG='" + Path("messages.txt") +
                          "' MARL_INPUT_SCRIPT='" + Path("keys.txt") + "' timeout 120 '" +
                          player_ + "' --headless '" + Path("game") + "' > '" +
                          Path("output.txt") + "' 2>&1";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string player_;
  fs::path dir_;
};

TEST_F(PlayerInputScript, KeysOnTheirFramesAndF12ResetsTheGame) {
  // The stored assignment is read at the start: Z is R here.
  ButtonAssign assign = DefaultButtonAssign();
  assign[15] = kButtonR;
  platform::SettingsStore(Path("settings.ini"))
      .SetBinary("Software\\Corvane\\Marl", "ButtonAssign",
                 std::vector<uint8_t>(assign.begin(), assign.end()));

  ASSERT_EQ(Run("3 down Enter\n"
                "5 up Enter\n"
                "8 down Left\n"
                "9 down Up\n"
                "12 up Left\n"
                "12 up Up\n"
                "# F12 in frame 20 resets: the first run ends in that frame,\n"
                "# frame 21 is the runner's wait for the release, and the\n"
                "# second run starts with frame 22.\n"
                "20 down F12\n"
                "22 up F12\n"
                "25 down Z\n"
                "27 up Z\n"),
            0)
      << Read("output.txt");
  // One message box, the game's notes.
  EXPECT_EQ(MessageBodies(Read("messages.txt")),
            std::vector<std::string>{"r1f3:C r1f8:d4/4 r1f9:d7/8 r1f12:d0/0 r2f4:R "});

  // The assignment is written back when the game ends.
  auto stored = platform::SettingsStore(Path("settings.ini"))
                    .GetBinary("Software\\Corvane\\Marl", "ButtonAssign");
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(*stored, std::vector<uint8_t>(assign.begin(), assign.end()));
}

TEST_F(PlayerInputScript, BadListStopsTheGameWithTheLineNumber) {
  EXPECT_EQ(Run("1 down Z\n2 up Z\n3 jump Z\n"), 0) << Read("output.txt");
  // One warning with the file and line; the game never ran, so it showed
  // nothing of its own.
  EXPECT_EQ(MessageBodies(Read("messages.txt")),
            std::vector<std::string>{Path("keys.txt") +
                                     ":3: expected down or up, got \"jump\""});
}

}  // namespace
}  // namespace marl::input
