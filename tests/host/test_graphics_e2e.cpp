// End-to-end tests of Graphics.freeze and Graphics.transition, the frame
// limit and the screenshot: generated games run headless on virtual time in
// a process of their own and report through message boxes and files.
#include <gtest/gtest.h>

#include <string>

#include "game_runner.h"
#include "resource/archive.h"
#include "image/image_loader.h"
#include "resource/nx_file.h"
#include "resource/scripts_file.h"

namespace marl::test {
namespace {

// Puts the script into one section numbered 0 and named "Main", passes files, env and archive into
// the spec unchanged, and runs it with RunGame.
GameRun RunScript(const std::string& text, std::map<std::string, std::string> files = {},
                  std::map<std::string, std::string> env = {}, const std::string& archive = "") {
  GameSpec spec;
  spec.sections = {{0, "Main", text}};
  spec.files = std::move(files);
  spec.env = std::move(env);
  spec.archive = archive;
  return RunGame(spec);
}

// A 1 × 1 24-bit BMP file of one colour.
std::string Bmp1x1(uint8_t r, uint8_t g, uint8_t b) {
  // The file is 58 bytes. A 14-byte file header and a 40-byte info header end at offset 54, and
  // the single 3-byte pixel is padded to the 4-byte row size BMP requires, so 54 + 4 = 58. The
  // zero fill leaves compression and the padding byte at 0.
  std::string f(58, '\0');
  // put32 writes v little-endian, low byte first, which is how BMP stores its fields.
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + i] = static_cast<char>(v >> (8 * i));
  };
  f[0] = 'B';
  f[1] = 'M';
  // Total file size: 58.
  put32(2, 58);
  // Pixel data starts at 54, right after both headers.
  put32(10, 54);
  put32(14, 40);
  put32(18, 1);
  put32(22, 1);
  // One colour plane and 24 bits per pixel. Both fields are 16-bit, so writing only the low byte
  // is enough.
  f[26] = 1;
  f[28] = 24;
  // BMP keeps a pixel as blue, green, red, so Bmp1x1(10, 20, 30) puts 30, 20 and 10 at offsets 54
  // to 56.
  f[54] = static_cast<char>(b);
  f[55] = static_cast<char>(g);
  f[56] = static_cast<char>(r);
  return f;
}

struct TransitionCase {
  std::string name;
  std::string script;
  std::string expected;  // the text of the one message box
};

class Transition : public ::testing::TestWithParam<TransitionCase> {};

// Every case gets a valid grey 1 × 1 rule image and a Broken.bmp whose bytes are no picture. Each
// case must end with result 0 and exactly one box, the output of its single p call.
TEST_P(Transition, Runs) {
  const TransitionCase& c = GetParam();
  GameRun run = RunScript(c.script, {{"Graphics/Transitions/Rule.bmp", Bmp1x1(128, 128, 128)},
                                     {"Graphics/Transitions/Broken.bmp", "not a picture"}});
  EXPECT_EQ(run.result, 0) << run.stderr_text;
  ASSERT_EQ(run.boxes.size(), 1u) << run.stderr_text;
  EXPECT_EQ(run.boxes[0], c.expected);
}

// Each case counts the frames a call runs as the change in Graphics.frame_count around it. In
// ZeroRemovesTheFrozenPictureAtOnce, transition(0) returns nil, runs 0 frames and ends the freeze,
// so the later transition(5) also runs 0. The missing-file and reset cases use the same follow-up
// to show the freeze is gone. 'graphics/transitions/rule' finding Rule.bmp shows names match in
// any letter case and without their extension. The lambda gives gtest each case's name.
INSTANTIATE_TEST_SUITE_P(
    Graphics, Transition,
    ::testing::Values(
        TransitionCase{"TenStepsAfterFreezeRunTenUpdates",
                       "Graphics.freeze\nc = Graphics.frame_count\nGraphics.transition(10)\n"
                       "p Graphics.frame_count - c\n",
                       "10"},
        TransitionCase{"DefaultDurationIsEight",
                       "Graphics.freeze\nc = Graphics.frame_count\nGraphics.transition\n"
                       "p Graphics.frame_count - c\n",
                       "8"},
        TransitionCase{"FreezeItselfDrawsButDoesNotCount",
                       "c = Graphics.frame_count\nGraphics.freeze\np Graphics.frame_count - c\n", "0"},
        TransitionCase{"ZeroRemovesTheFrozenPictureAtOnce",
                       "Graphics.freeze\nc = Graphics.frame_count\nr = Graphics.transition(0)\n"
                       "d = Graphics.frame_count - c\n"
                       "c = Graphics.frame_count\nGraphics.transition(5)\n"
                       "p r, d, Graphics.frame_count - c\n",
                       "nil\n0\n0"},
        TransitionCase{"WithoutFreezeReturnsNilEvenWithFiveArguments",
                       "c = Graphics.frame_count\nr = Graphics.transition(1, 2, 3, 4, 5)\n"
                       "p r, Graphics.frame_count - c\n",
                       "nil\n0"},
        TransitionCase{"MoreThanThreeArgumentsAfterFreeze",
                       "Graphics.freeze\nbegin\n  Graphics.transition(1, '', 2, 3)\n"
                       "rescue ArgumentError => e\n  p e.message\nend\n",
                       "\"wrong # of arguments (3 for 4)\""},
        TransitionCase{"FileNameMustBeAString",
                       "Graphics.freeze\nbegin\n  Graphics.transition(2, 5)\nrescue TypeError\n"
                       "  p :type_error\nend\n",
                       ":type_error"},
        TransitionCase{"MissingRuleFileRaisesAndHidesTheFrozenPicture",
                       "Graphics.freeze\nc = Graphics.frame_count\nbegin\n"
                       "  Graphics.transition(4, 'Graphics/Transitions/Nowhere')\n"
                       "rescue Errno::ENOENT => e\n  m = e.message\nend\n"
                       "d = Graphics.frame_count - c\nc = Graphics.frame_count\n"
                       "Graphics.transition(4)\np m, d, Graphics.frame_count - c\n",
                       "\"No such file or directory - Graphics/Transitions/Nowhere\"\n0\n0"},
        TransitionCase{"RuleImageRunsItsSteps",
                       "Graphics.freeze\nc = Graphics.frame_count\n"
                       "Graphics.transition(6, 'graphics/transitions/rule', 40)\n"
                       "p Graphics.frame_count - c\n",
                       "6"},
        TransitionCase{"UnreadableRuleImageFallsBackToTheFade",
                       "Graphics.freeze\nc = Graphics.frame_count\n"
                       "Graphics.transition(3, 'Graphics/Transitions/Broken')\n"
                       "p Graphics.frame_count - c\n",
                       "3"},
        TransitionCase{"ResetHidesTheFrozenPicture",
                       "Graphics.frame_rate = 60\nGraphics.freeze\nGraphics._reset\n"
                       "c = Graphics.frame_count\nGraphics.transition(3)\n"
                       "p Graphics.frame_count - c, Graphics.frame_rate\n",
                       "0\n40"},
        TransitionCase{"SecondFreezeWhileFrozen",
                       "Graphics.freeze\nGraphics.update\nGraphics.freeze\nc = Graphics.frame_count\n"
                       "Graphics.transition(2)\np Graphics.frame_count - c\n",
                       "2"}),
    [](const ::testing::TestParamInfo<TransitionCase>& info) { return info.param.name; });

// The packed script prints 5 only if the rule image is read from the archive.
TEST(GraphicsGame, RuleImageComesFromTheArchiveFirst) {
  // The scripts of a game with an archive come from the archive too.
  std::string scripts;
  ASSERT_TRUE(resource::EncodeScriptsFile(
      {{0, "Main",
        "Graphics.freeze\nc = Graphics.frame_count\nGraphics.transition(5, 'Graphics/Transitions/Packed')\n"
        "p Graphics.frame_count - c\n"}},
      scripts));
  std::string archive;
  resource::ArchiveWriter writer;
  writer.CreateInMemory(&archive);
  const std::string rule = Bmp1x1(10, 20, 30);
  // Archive entry names use backslashes.
  ASSERT_TRUE(writer.Add("Data\\Scripts.rxdata", scripts.data(), scripts.size()));
  ASSERT_TRUE(writer.Add("Graphics\\Transitions\\Packed.bmp", rule.data(), rule.size()));
  ASSERT_TRUE(writer.Finish());
  // The script on disk raises, so a single "5" box proves that the archive's scripts ran in its
  // place.
  GameRun run = RunScript("raise 'the scripts on disk ran'\n", {{"Game.arc", archive}}, {}, "Game.arc");
  EXPECT_EQ(run.result, 0) << run.stderr_text;
  ASSERT_EQ(run.boxes.size(), 1u) << run.stderr_text;
  EXPECT_EQ(run.boxes[0], "5");
}

// MARL_FRAME_LIMIT 3 stops the game at the third Graphics.update, and the ensure still writes n,
// so count.txt holds 3. Result 0 with no box shows the stop ends the game like a closed window,
// not as an error.
TEST(GraphicsGame, FrameLimitEndsTheGameAsAClosedWindow) {
  GameRun run = RunScript(
      "n = 0\nbegin\n  loop do\n    n += 1\n    Graphics.update\n  end\nensure\n"
      "  File.open('count.txt', 'w') { |f| f.write(n.to_s) }\nend\n",
      {}, {{"MARL_FRAME_LIMIT", "3"}});
  EXPECT_EQ(run.result, 0) << run.stderr_text;
  EXPECT_TRUE(run.boxes.empty());
  EXPECT_EQ(ReadFile(run.folder + "/count.txt"), "3");
}

// Freeze runs no frame, so with a limit of 4 the game stops four frames into transition(10). The
// ensure then reads frame_count as 4, which shows transition frames count towards the limit.
TEST(GraphicsGame, TransitionCountsTowardsTheFrameLimit) {
  GameRun run = RunScript(
      "Graphics.freeze\nbegin\n  Graphics.transition(10)\nensure\n"
      "  File.open('count.txt', 'w') { |f| f.write(Graphics.frame_count.to_s) }\nend\n",
      {}, {{"MARL_FRAME_LIMIT", "4"}});
  EXPECT_EQ(run.result, 0) << run.stderr_text;
  EXPECT_EQ(ReadFile(run.folder + "/count.txt"), "4");
}

// Decodes a screenshot; empty when it cannot be read.
struct Shot {
  int width = 0;
  int height = 0;
  // Kept when the file cannot be decoded, so a missing screenshot fails the black check rather
  // than passing with 0.
  uint32_t top_left = 0xDEADBEEF;
};

Shot ReadShot(const std::string& path) {
  Shot shot;
  resource::CNxFile file(path, resource::NXFILE_READ);
  if (!file.IsOpen()) return shot;
  image::CNxImageLoader loader;
  auto image = loader.Decode(file);
  if (!image) return shot;
  shot.width = image->Width();
  shot.height = image->Height();
  const uint8_t* p = image->Row(0);
  // Packs the first three bytes of row 0, with byte 2 highest. For a black pixel every byte order
  // gives 0.
  shot.top_left = (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
  return shot;
}

TEST(GraphicsGame, ScreenshotIsWrittenWhenTheGameEnds) {
  // MARL_SCREENSHOT names a file in the game folder, written as the game ends; it holds the 640 ×
  // 480 screen.
  GameRun run = RunScript("3.times { Graphics.update }\n", {}, {{"MARL_SCREENSHOT", "shot.png"}});
  EXPECT_EQ(run.result, 0) << run.stderr_text;
  Shot shot = ReadShot(run.folder + "/shot.png");
  EXPECT_EQ(shot.width, 640);
  EXPECT_EQ(shot.height, 480);
  EXPECT_EQ(shot.top_left, 0u);  // the background is opaque black
}

TEST(GraphicsGame, PlayerRunsAnEndlessGameForSomeFramesAndTakesAScreenshot) {
  const std::string dir = MakeTempDir();
  WriteFile(dir + "/Game.ini", "[Game]\nTitle=Endless\nScripts=Scripts\n");
  WriteFile(dir + "/Scripts/000_Main.rb", "loop { Graphics.update }\n");
  const std::string shot = dir + "/out.png";
  // --frames 5 ends the endless loop with status 0. The screenshot is 640 wide even at --scale 2,
  // so it holds the screen, not the scaled window.
  GameRun run = RunPlayer({"--headless", "--frames", "5", "--screenshot", shot, "--scale", "2", dir},
                          {{"MARL_VIRTUAL_CLOCK", "1"}});
  EXPECT_EQ(run.exit_status, 0) << run.stderr_text;
  EXPECT_EQ(ReadShot(shot).width, 640);
  // A frame count that is not a number and a scale of 0 both make the player exit with status 2.
  GameRun bad = RunPlayer({"--frames", "x", dir}, {});
  EXPECT_EQ(bad.exit_status, 2);
  GameRun bad_scale = RunPlayer({"--scale", "0", dir}, {});
  EXPECT_EQ(bad_scale.exit_status, 2);
}

}  // namespace
}  // namespace marl::test

namespace marl::test {
namespace {

// The image decoder's own boxes keep their own titles during a game, not
// the game's caption.
TEST(GraphicsGame, DecoderBoxesKeepTheirOwnTitle) {
  std::string png = "\x89PNG\r\n\x1a\n";
  png += std::string("\0\0\0\x0dIHDR\0\0\0\x01\0\0\0\x01\x08\x02\0\0\0\x90\x77\x53\xde", 25);  // then cut
  // The rule file is a PNG cut short. The decoder shows its own box titled "libpng error" that
  // names the file, and the transition still returns, so p :done follows in a second box titled
  // "Marl".
  GameRun run = RunScript(
      "Graphics.freeze\nGraphics.transition(2, 'Graphics/Transitions/Cut')\np :done\n",
      {{"Graphics/Transitions/Cut.png", png}});
  EXPECT_EQ(run.result, 0) << run.stderr_text;
  ASSERT_EQ(run.boxes.size(), 2u) << run.stderr_text;
  EXPECT_EQ(run.titles[0], "libpng error");
  EXPECT_NE(run.boxes[0].find("Graphics/Transitions/Cut.png"), std::string::npos) << run.boxes[0];
  EXPECT_EQ(run.boxes[1], ":done");
  EXPECT_EQ(run.titles[1], "Marl");
}

}  // namespace
}  // namespace marl::test
