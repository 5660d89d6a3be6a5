// Reaching a running game from outside its own code: other interpreter
// threads, Thread#raise and #kill, trapped signals, SIGTERM and SIGINT, and
// the hang-up watchdog. Each must reach the game's thread at once, also
// while Graphics.update waits for the frame time or, in a window that is not
// active, for the window to become active again.
#include <gtest/gtest.h>

#include <csignal>

#include "game_runner.h"

namespace marl::test {
namespace {

using resource::ScriptSection;

// The two kinds of game window: none at all, and an SDL window on the dummy
// video driver, which never becomes the active window, so that the game
// stands in the inactive wait of Graphics.update.
enum class WindowKind { kHeadless, kInactiveWindow };

GameSpec Game(const std::string& text, WindowKind window) {
  GameSpec spec;
  spec.sections = {ScriptSection{0, "Main", text}};
  spec.virtual_clock = false;
  spec.time_limit_s = 30;
  if (window == WindowKind::kInactiveWindow) {
    spec.env["MARL_HEADLESS"] = "0";
    spec.env["SDL_VIDEODRIVER"] = "dummy";
    spec.env["SDL_AUDIODRIVER"] = "dummy";
  }
  return spec;
}

const char* Name(WindowKind w) { return w == WindowKind::kHeadless ? "headless" : "inactive window"; }

struct InterruptCase {
  const char* what;
  const char* script;
  int result;
  const char* box;  // the one box the player sees, or null for none
};

TEST(Interrupts, ThreadsAndTrapsReachAWaitingUpdate) {
  const InterruptCase cases[] = {
      {"another thread calls exit", "Thread.new { sleep 0.3; exit }\nloop { Graphics.update }\n", 0, nullptr},
      {"Thread.main.raise", "Thread.new { sleep 0.3; Thread.main.raise 'boom' }\nloop { Graphics.update }\n",
       2, "脚本 'Main' 的 2 行 发生了 RuntimeError。\n\nboom"},
      {"Thread.main.kill", "Thread.new { sleep 0.3; Thread.main.kill }\nloop { Graphics.update }\n", 0, nullptr},
      {"abort_on_exception",
       "Thread.abort_on_exception = true\nThread.report_on_exception = false\n"
       "Thread.new { sleep 0.3; raise 'late' }\nloop { Graphics.update }\n",
       3, "脚本 'Main' 的 3 行 发生了 RuntimeError。\n\nlate"},
      {"a trapped signal", "trap('USR1') { exit }\nThread.new { sleep 0.3; Process.kill('USR1', $$) }\n"
                           "loop { Graphics.update }\n", 0, nullptr},
  };
  for (WindowKind window : {WindowKind::kHeadless, WindowKind::kInactiveWindow}) {
    for (const auto& c : cases) {
      GameRun run = RunGame(Game(c.script, window));
      const std::string where = std::string(c.what) + ", " + Name(window) + "\n" + run.stderr_text;
      ASSERT_FALSE(run.timed_out) << where;
      EXPECT_EQ(run.exit_status, 0) << where;
      EXPECT_EQ(run.result, c.result) << where;
      if (c.box) {
        ASSERT_EQ(run.boxes.size(), 1u) << where;
        EXPECT_EQ(run.boxes[0], c.box) << where;
      } else {
        EXPECT_TRUE(run.boxes.empty()) << where;
      }
    }
  }
}

TEST(Interrupts, AnExitWhileTheResetKeyIsHeldEndsTheGame) {
  // F12 goes down in frame 3 and stays down: the runner keeps the screen
  // alive between two runs, where another thread's exit must still end it.
  GameSpec spec = Game("Thread.new { sleep 0.5; exit }\nloop { Graphics.update }\n", WindowKind::kHeadless);
  spec.files["keys.txt"] = "3 down F12\n";
  spec.env["MARL_INPUT_SCRIPT"] = "keys.txt";
  GameRun run = RunGame(spec);
  ASSERT_FALSE(run.timed_out) << run.stderr_text;
  EXPECT_EQ(run.exit_status, 0) << run.stderr_text;
  EXPECT_EQ(run.result, 0);
  EXPECT_TRUE(run.boxes.empty());
}

TEST(Interrupts, StopSignalsCloseTheGame) {
  // As a closed window: the next update ends the game through exit 0.
  for (const char* signal : {"TERM", "INT"}) {
    for (WindowKind window : {WindowKind::kHeadless, WindowKind::kInactiveWindow}) {
      GameRun run = RunGame(Game(std::string("Thread.new { sleep 0.3; Process.kill('") + signal +
                                     "', $$) }\nloop { Graphics.update }\n",
                                 window));
      const std::string where = std::string(signal) + ", " + Name(window) + "\n" + run.stderr_text;
      ASSERT_FALSE(run.timed_out) << where;
      EXPECT_EQ(run.exit_status, 0) << where;
      EXPECT_EQ(run.result, 0) << where;
      EXPECT_TRUE(run.boxes.empty()) << where;
    }
  }
}

TEST(Interrupts, StopSignalEndsAGameThatNeverUpdatesAfterAGrace) {
  // No update ever comes to take the close: the process ends by the signal
  // after a short grace, long before the watchdog (500 s here) would.
  GameSpec spec = Game("Thread.new { sleep 0.3; Process.kill('TERM', $$) }\nloop { }\n", WindowKind::kHeadless);
  spec.env["MARL_WATCHDOG_TICK_MS"] = "10000";
  GameRun run = RunGame(spec);
  ASSERT_FALSE(run.timed_out) << run.stderr_text;
  EXPECT_EQ(run.exit_status, 128 + SIGTERM) << run.stderr_text;
  EXPECT_TRUE(run.boxes.empty());
}

TEST(Interrupts, StopSignalEndsThePlayer) {
  std::string dir = MakeTempDir();
  WriteFile(dir + "/Game.ini", "[Game]\nScripts=src\n");
  WriteFile(dir + "/src/000_Main.rb", "Thread.new { sleep 0.3; Process.kill('TERM', $$) }\nloop { Graphics.update }\n");
  GameRun run = RunPlayer({"--headless", dir}, {}, 30);
  ASSERT_FALSE(run.timed_out) << run.stderr_text;
  EXPECT_EQ(run.exit_status, 0) << run.stderr_text;
  EXPECT_TRUE(run.boxes.empty());
}

TEST(Interrupts, ScriptsCannotSeeOrKillTheWatchdog) {
  GameSpec seen = Game("p Thread.list.size\n", WindowKind::kHeadless);
  GameRun count = RunGame(seen);
  ASSERT_EQ(count.boxes.size(), 1u) << count.stderr_text;
  EXPECT_EQ(count.boxes[0], "1");

  GameSpec spec = Game("Thread.list.each { |t| t.kill unless t == Thread.current }\nloop { }\n",
                       WindowKind::kHeadless);
  spec.env["MARL_WATCHDOG_TICK_MS"] = "10";
  GameRun run = RunGame(spec);
  ASSERT_FALSE(run.timed_out) << run.stderr_text;
  EXPECT_EQ(run.result, 0);
  ASSERT_EQ(run.boxes.size(), 1u) << run.stderr_text;
  EXPECT_EQ(run.boxes[0], "脚本已经被备分。");
}

}  // namespace
}  // namespace marl::test
