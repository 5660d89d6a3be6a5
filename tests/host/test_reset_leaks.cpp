// What F12 leaves behind in the interpreter: a game whose first section
// removes the classes its sections defined (so that every run starts them
// afresh) is reset many times; the classes of earlier runs, with everything
// they hold, must be collected, and so must the reset exceptions.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "game_runner.h"

namespace marl::test {
namespace {

// Section 0 removes the constants the sections defined, as a game does to
// start afresh (the runtime's own Reset class is among them: it is defined
// while a section runs). Section 1 defines a scene class that holds a few
// hundred kilobytes, makes one with `new` (which reaches `initialize` through
// a call from C), round-trips it through Marshal, now and then compacts the
// heap (which moves classes), and waits for F12. After the last reset it
// counts the classes of each name still alive.
const char kFreshStart[] =
    "Object.constants.each do |name|\n"
    "  file, = Object.const_source_location(name)\n"
    "  Object.send(:remove_const, name) if file && file.start_with?('Section')\n"
    "end\n";

const char kScene[] =
    "class Scene_Leak\n"
    "  def initialize; @data = Array.new(2000) { |i| 'x' * 100 + i.to_s }; end\n"
    "  def marshal_dump; [1]; end\n"
    "  def marshal_load(a); initialize; end\n"
    "end\n"
    "$runs = ($runs || 0) + 1\n"
    "$scene = Marshal.load(Marshal.dump(Scene_Leak.new))\n"
    "GC.compact if $runs % 7 == 0\n"
    "if $runs > 30\n"
    "  $scene = nil\n"
    "  GC.start\n"
    "  count = ->(name) { ObjectSpace.each_object(Class).count { |c| c.name == name } }\n"
    "  p [$runs, count.('Scene_Leak'), count.('Reset')]\n"
    "else\n"
    "  loop { Graphics.update }\n"
    "end\n";

TEST(ResetLeaks, EarlierRunsClassesAndResetExceptionsAreCollected) {
  std::string keys;
  for (int k = 0; k < 30; ++k) {
    keys += std::to_string(10 * k + 5) + " down F12\n" + std::to_string(10 * k + 7) + " up F12\n";
  }
  GameSpec spec;
  spec.sections = {{0, "Fresh", kFreshStart}, {1, "Scene", kScene}};
  spec.files["keys.txt"] = keys;
  spec.env["MARL_INPUT_SCRIPT"] = "keys.txt";
  GameRun run = RunGame(spec);
  EXPECT_EQ(run.result, 0) << run.stderr_text;
  ASSERT_EQ(run.boxes.size(), 1u) << run.stderr_text;
  // The current run's class, and perhaps one more that a stale word on the
  // machine stack still points at: not thirty.
  int runs = 0, scenes = 0, resets = 0;
  ASSERT_EQ(sscanf(run.boxes[0].c_str(), "[%d, %d, %d]", &runs, &scenes, &resets), 3) << run.boxes[0];
  EXPECT_EQ(runs, 31);
  EXPECT_LE(scenes, 2) << run.boxes[0];
  EXPECT_LE(resets, 2) << run.boxes[0];
}

}  // namespace
}  // namespace marl::test
