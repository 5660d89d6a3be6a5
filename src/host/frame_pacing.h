// The draw phase's decision, as a pure function of the timing state, so that
// every case of frame skipping can be tested on its own.
#pragma once

#include <cstdint>

namespace marl::host {

enum class DrawDecision {
  kSkipOddFrame,      // smooth mode off and the frame count is odd: nothing drawn
  kSkipLateFrame,     // 1 to 3 frames late: this present is skipped
  kPresent,           // on time, or late with four presents skipped already
  kRestartAndPresent, // four or more frames behind (or ahead): timing restarts
};

// elapsed_ms: clock minus timing base (unsigned 32-bit).
DrawDecision DecideDraw(uint32_t elapsed_ms, int frame_rate, int frames_in_window, int frame_count,
                        int smooth_mode, int skipped_presents);

}  // namespace marl::host
