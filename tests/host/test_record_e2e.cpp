// The player's --record: a recorded session replayed with --input, headless
// on the virtual clock, draws the same frames, because the record carries
// the seed of Ruby's rand and the update after which the game was closed.
#include <gtest/gtest.h>

#include <string>

#include "game_runner.h"

namespace marl::test {
namespace {

// Rain whose drops fall at random places, a random colour square and a
// trace of random numbers; `ending` is the game's last line.
std::string RandomGame(const std::string& ending) {
  std::string dir = MakeTempDir();
  WriteFile(dir + "/Game.ini", "[Game]\nTitle=Random\nScripts=Scripts\n");
  WriteFile(dir + "/Scripts/000_Main.rb", R"(
w = Saga::Weather.new
w.max = 40
w.type = 2
b = Bitmap.new(64, 64)
b.fill_rect(b.rect, Color.new(rand(256), rand(256), rand(256)))
s = Sprite.new
s.bitmap = b
s.x = rand(500)
trace = []
30.times { w.update; trace << rand(1000); Graphics.update }
)" + ending);
  return dir;
}

TEST(Record, AReplayOfARecordDrawsTheSameFrames) {
  const std::string game = RandomGame("p trace\n");
  const std::map<std::string, std::string> env = {{"MARL_VIRTUAL_CLOCK", "1"}};
  GameRun recorded = RunPlayer({"--headless", "--record", "session.txt", "--screenshot", "a.png", game}, env);
  ASSERT_EQ(recorded.exit_status, 0) << recorded.stderr_text;
  ASSERT_EQ(recorded.boxes.size(), 1u);
  const std::string record = ReadFile(recorded.folder + "/session.txt");
  EXPECT_NE(record.find("\nseed "), std::string::npos) << record;
  // The game ended by itself: no end line.
  EXPECT_EQ(record.find("\nend "), std::string::npos) << record;

  GameRun replayed = RunPlayer(
      {"--headless", "--input", recorded.folder + "/session.txt", "--screenshot", "b.png", game}, env);
  ASSERT_EQ(replayed.exit_status, 0) << replayed.stderr_text;
  ASSERT_EQ(replayed.boxes.size(), 1u);
  EXPECT_EQ(replayed.boxes[0], recorded.boxes[0]);
  const std::string a = ReadFile(recorded.folder + "/a.png");
  ASSERT_GT(a.size(), 100u);
  EXPECT_TRUE(a == ReadFile(replayed.folder + "/b.png"));

  // Another session has another seed, so other numbers.
  GameRun other = RunPlayer({"--headless", "--record", "other.txt", game}, env);
  ASSERT_EQ(other.boxes.size(), 1u);
  EXPECT_NE(other.boxes[0], recorded.boxes[0]);
}

// A game that never ends by itself, recorded until its end (here the frame
// limit, standing for the closed window): the replay ends on the same update.
TEST(Record, TheReplayEndsWhereTheRecordedGameWasClosed) {
  // It stops by itself after 200 updates, should the replay not end it.
  const std::string game =
      RandomGame("$n = 30\nloop { $n += 1; Graphics.update; File.write('n.txt', $n.to_s); break if $n > 200 }\n");
  const std::map<std::string, std::string> env = {{"MARL_VIRTUAL_CLOCK", "1"}};
  GameRun recorded = RunPlayer({"--headless", "--frames", "45", "--record", "s.txt", "--screenshot", "a.png", game}, env);
  ASSERT_EQ(recorded.exit_status, 0) << recorded.stderr_text;
  const std::string record = ReadFile(recorded.folder + "/s.txt");
  EXPECT_NE(record.find("\nend 45\n"), std::string::npos) << record;
  GameRun replayed =
      RunPlayer({"--headless", "--input", recorded.folder + "/s.txt", "--screenshot", "b.png", game}, env);
  ASSERT_EQ(replayed.exit_status, 0) << replayed.stderr_text;
  EXPECT_EQ(ReadFile(game + "/n.txt"), "44");
  EXPECT_TRUE(ReadFile(recorded.folder + "/a.png") == ReadFile(replayed.folder + "/b.png"));
}

// A game in a window (SDL's dummy video driver, on the real clock) whose
// keyboard is typed on by the host's thread while the session is recorded:
// the keys land on whatever frames they happen to; the replay, headless on
// the virtual clock, must see them on the same frames and draw the same.
TEST(Record, KeysTypedDuringASessionAreReplayedOnTheirFrames) {
  const std::string script = R"(
s = Sprite.new
s.bitmap = Bitmap.new(16, 16)
s.bitmap.fill_rect(s.bitmap.rect, Color.new(255, 255, 0))
trace = []
frame = 0
until frame >= 90
  frame += 1
  Input.update
  s.x += 4 if Input.press?(Input::RIGHT)
  s.y += 4 if Input.press?(Input::DOWN)
  trace << [frame, rand(100)] if Input.trigger?(Input::C)
  Graphics.update
end
p [s.x, s.y, trace]
)";
  GameSpec spec;
  spec.sections = {{0, "Main", script}};
  spec.virtual_clock = false;
  spec.env = {{"MARL_HEADLESS", "0"},
              {"SDL_VIDEODRIVER", "dummy"},
              {"SDL_AUDIODRIVER", "dummy"},
              {"MARL_RECORD", "keys.txt"},
              {"MARL_SCREENSHOT", "a.png"},
              {"MARL_TEST_SDL_KEYS", "300 Right down;400 Right up;100 C down;60 C up;100 Down down;"
                                     "250 Down up;30 C down;30 C up"}};
  GameRun recorded = RunGame(spec);
  ASSERT_EQ(recorded.result, 0) << recorded.stderr_text;
  ASSERT_EQ(recorded.boxes.size(), 1u) << recorded.stderr_text;
  const std::string record = ReadFile(recorded.folder + "/keys.txt");
  for (const char* line : {" down right\n", " up right\n", " down C\n", " up C\n", " down down\n", " up down\n"}) {
    EXPECT_NE(record.find(line), std::string::npos) << line << " in\n" << record;
  }

  GameSpec replay;
  replay.sections = spec.sections;
  replay.files["keys.txt"] = record;
  replay.env = {{"MARL_INPUT_SCRIPT", "keys.txt"}, {"MARL_SCREENSHOT", "b.png"}};
  GameRun replayed = RunGame(replay);
  ASSERT_EQ(replayed.result, 0) << replayed.stderr_text;
  ASSERT_EQ(replayed.boxes.size(), 1u);
  EXPECT_EQ(replayed.boxes[0], recorded.boxes[0]);
  // The sprite moved, and C was triggered.
  EXPECT_NE(recorded.boxes[0].rfind("[0, 0, ", 0), 0u) << recorded.boxes[0];
  EXPECT_EQ(recorded.boxes[0].find(", []]"), std::string::npos) << recorded.boxes[0];
  const std::string a = ReadFile(recorded.folder + "/a.png");
  ASSERT_GT(a.size(), 100u);
  EXPECT_TRUE(a == ReadFile(replayed.folder + "/b.png"));
}

TEST(Record, BadUses) {
  GameRun both = RunPlayer({"--headless", "--record", "r.txt", "--input", "i.txt"}, {});
  EXPECT_EQ(both.exit_status, 2);
  EXPECT_NE(both.stderr_text.find("--record and --input cannot be used together"), std::string::npos);
  GameRun missing = RunPlayer({"--headless", "--record"}, {});
  EXPECT_EQ(missing.exit_status, 2);
  EXPECT_NE(missing.stderr_text.find("--record needs a file"), std::string::npos);
  // A record that cannot be written is the game's warning; the game does not run.
  const std::string game = RandomGame("p :ran\n");
  GameRun unwritable = RunPlayer({"--headless", "--record", "/nonexistent/dir/r.txt", game},
                                 {{"MARL_VIRTUAL_CLOCK", "1"}});
  ASSERT_EQ(unwritable.boxes.size(), 1u);
  EXPECT_NE(unwritable.boxes[0].find("/nonexistent/dir/r.txt: cannot write the record"), std::string::npos)
      << unwritable.boxes[0];
}

// "FRAME shot FILE" lines write the screen as each frame begins, that is as
// the previous Graphics.update showed it; a relative name lands beside the
// list.
TEST(Record, ShotLinesWriteTheScreenAsTheirFrameBegins) {
  const std::string game = MakeTempDir();
  WriteFile(game + "/Game.ini", "[Game]\nTitle=Shots\nScripts=Scripts\n");
  WriteFile(game + "/Scripts/000_Main.rb", R"(
b = Bitmap.new(640, 480)
s = Sprite.new
s.bitmap = b
10.times { |i| b.fill_rect(b.rect, Color.new((i + 1) * 20, 0, 0)); Graphics.update }
)");
  const std::string lists = MakeTempDir();
  WriteFile(lists + "/play.txt", "3 shot third.png\n# a comment\n6 shot " + lists + "/sixth.png\n");
  GameRun run = RunPlayer({"--headless", "--input", lists + "/play.txt", game}, {{"MARL_VIRTUAL_CLOCK", "1"}});
  ASSERT_EQ(run.exit_status, 0) << run.stderr_text;
  const Screenshot third = ReadScreenshot(lists + "/third.png");
  const Screenshot sixth = ReadScreenshot(lists + "/sixth.png");
  ASSERT_EQ(third.width, 640);
  ASSERT_EQ(sixth.width, 640);
  EXPECT_EQ(third.At(320, 240), 0x280000u);  // after update 2
  EXPECT_EQ(sixth.At(0, 479), 0x640000u);    // after update 5

  WriteFile(lists + "/bad.txt", "6 shot a.png\n3 shot b.png\n");
  GameRun bad = RunPlayer({"--headless", "--input", lists + "/bad.txt", game}, {{"MARL_VIRTUAL_CLOCK", "1"}});
  ASSERT_EQ(bad.boxes.size(), 1u);
  EXPECT_NE(bad.boxes[0].find("bad.txt:2: frame 3 comes after frame 6"), std::string::npos) << bad.boxes[0];
}

}  // namespace
}  // namespace marl::test
