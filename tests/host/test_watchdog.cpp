// The hang-up watchdog's thread: stopping it and how the frame timing reacts
// to garbage collections (both run without a game).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "host/game_frame.h"
#include "host/watchdog.h"
#include "platform/clock.h"
#include "platform/window.h"

namespace marl::host {
namespace {

TEST(Watchdog, StopsWithoutWaitingOutItsTick) {
  // Ticks of five seconds: a stop that waited for the thread to notice at
  // its next tick would take at least that long.
  setenv("MARL_WATCHDOG_TICK_MS", "5000", 1);
  RunnerState& runner = RunnerState::Get();
  runner.StartWatchdog();
  const auto start = std::chrono::steady_clock::now();
  runner.StopWatchdog();
  const auto took = std::chrono::steady_clock::now() - start;
  unsetenv("MARL_WATCHDOG_TICK_MS");
  EXPECT_TRUE(runner.fired()) << "the thread sets fired as it ends";
  EXPECT_LT(took, std::chrono::milliseconds(2500));
}

TEST(FrameTiming, OnlyACollectionLongerThanAFrameRestartsTheTiming) {
  platform::SetHeadless(true);
  platform::VirtualClock clock(5000);
  platform::SetClock(&clock);
  {
    CGameFrame frame;
    struct Case {
      int rate;
      uint32_t collection_ms;
      bool restarts;
    } cases[] = {{40, 3, false}, {40, 25, false}, {40, 26, true}, {10, 99, false}, {10, 101, true}, {120, 9, true}};
    for (const auto& c : cases) {
      frame.set_frame_rate(c.rate);
      frame.FrameReset();
      const uint32_t base = frame.timing_base();
      clock.Advance(c.collection_ms);
      CollectionEnded(c.collection_ms);
      EXPECT_EQ(frame.timing_base() != base, c.restarts) << c.rate << " fps, " << c.collection_ms << " ms";
    }
  }
  platform::SetClock(nullptr);
}

}  // namespace
}  // namespace marl::host
