// The draw phase's decision: which frames are drawn, skipped or restart the
// timing.
#include <gtest/gtest.h>

#include "host/frame_pacing.h"

namespace marl::host {
namespace {

struct Case {
  uint32_t elapsed;
  int rate, in_window, count, smooth, skipped;
  DrawDecision expected;
};

TEST(FramePacing, DrawDecisions) {
  using D = DrawDecision;
  const Case cases[] = {
      // On time at 40 fps: frame 3 is due after 75 ms.
      {75, 40, 3, 0, 1, 0, D::kPresent},
      {74, 40, 3, 0, 1, 0, D::kRestartAndPresent},  // one ahead of the clock
      {100, 40, 3, 0, 1, 0, D::kSkipLateFrame},  // one frame late
      {100, 40, 3, 0, 1, 3, D::kSkipLateFrame},  // fourth skip in a row
      {100, 40, 3, 0, 1, 4, D::kPresent},        // the fifth late update presents
      {150, 40, 3, 0, 1, 0, D::kSkipLateFrame},  // three late
      {175, 40, 3, 0, 1, 0, D::kRestartAndPresent},  // four late
      {0, 40, 2, 0, 1, 0, D::kRestartAndPresent},    // two ahead: unsigned wrap
      // Smooth mode off: odd frame counts draw nothing, whatever the timing.
      {75, 40, 3, 1, 0, 0, D::kSkipOddFrame},
      {175, 40, 3, -1, 0, 0, D::kSkipOddFrame},
      {75, 40, 3, 2, 0, 0, D::kPresent},
      // Other rates: at 60 fps frame 2 falls due after 33.33 ms.
      {33, 60, 1, 0, 1, 0, D::kPresent},
      {34, 60, 1, 0, 1, 0, D::kSkipLateFrame},
      {999, 10, 9, 0, 1, 0, D::kPresent},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecideDraw(c.elapsed, c.rate, c.in_window, c.count, c.smooth, c.skipped), c.expected)
        << "elapsed " << c.elapsed << " rate " << c.rate << " in window " << c.in_window
        << " count " << c.count << " smooth " << c.smooth << " skipped " << c.skipped;
  }
}

}  // namespace
}  // namespace marl::host
