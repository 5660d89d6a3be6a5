// The draw phase's decision.
#include "host/frame_pacing.h"

namespace marl::host {

DrawDecision DecideDraw(uint32_t elapsed_ms, int frame_rate, int frames_in_window, int frame_count,
                        int smooth_mode, int skipped_presents) {
  const double period = 1000.0 / frame_rate;
  const int due = static_cast<int>(elapsed_ms / period);
  const int behind = due - frames_in_window;
  if (smooth_mode == 0 && (frame_count & 1) != 0) return DrawDecision::kSkipOddFrame;
  // Taken as unsigned, a negative "behind" (ahead of the clock) is huge too.
  if (static_cast<unsigned>(behind) >= 4) return DrawDecision::kRestartAndPresent;
  if (behind != 0 && skipped_presents < 4) return DrawDecision::kSkipLateFrame;
  return DrawDecision::kPresent;
}

}  // namespace marl::host
