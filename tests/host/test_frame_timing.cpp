// Frame timing of whole games on the virtual clock.
#include <gtest/gtest.h>

#include "game_runner.h"

namespace marl::test {
namespace {

TEST(FrameTiming, FrequentCollectionsDoNotSlowTheGame) {
  // Each frame does 10 ms of work (Sleep moves the virtual clock) and then
  // allocates enough for frequent collections; 200 frames at 40 fps still
  // take exactly 5 s.
  GameSpec spec;
  spec.sections = {{0, "Main",
                    "work = Win32API.new('kernel32', 'Sleep', 'l', 'v')\n"
                    "tick = Win32API.new('kernel32', 'GetTickCount', '', 'l')\n"
                    "Graphics.update\n"
                    "t0 = tick.call\nc0 = Graphics.frame_count\ngc0 = GC.count\n"
                    "200.times do\n  work.call(10)\n  junk = Array.new(20000) { Object.new }\n  Graphics.update\nend\n"
                    "p tick.call - t0, Graphics.frame_count - c0, GC.count - gc0 >= 20\n"}};
  GameRun run = RunGame(spec);
  ASSERT_EQ(run.boxes.size(), 1u) << run.stderr_text;
  EXPECT_EQ(run.boxes[0], "5000\n200\ntrue");
}

}  // namespace
}  // namespace marl::test
