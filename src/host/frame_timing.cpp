// Frame pacing: the draw phase and the wait phase of Graphics.update.
//
// Frame k of each second is released no earlier than the timing base plus
// k × 1000 / frame rate milliseconds. Late frames skip their present (at most
// four in a row); four or more frames behind, the timing restarts.
#include <ruby.h>
#include <ruby/thread.h>

#include <cmath>

#include "graphics/kv_screen.h"
#include "host/frame_pacing.h"
#include "host/game_frame.h"
#include "host/watchdog.h"
#include "input/input_recorder.h"
#include "input/kv_input.h"
#include "input/scripted_input.h"
#include "platform/clock.h"
#include "platform/key_state.h"

namespace marl::host {

bool CGameFrame::UpdateFrame() {
  RunnerState::Get().Disarm();
  DrawPhase();
  CheckResetKey();
  bool go_on = WaitPhase();
  input::AdvanceFrame();
  // The last allowed update ends the game as a closed window does.
  if (!CountFrame()) go_on = false;
  // A recorded session notes where its game ended, for the replay to end there.
  if (!go_on) input::RecordSessionEnd(updates_);
  if (go_on) RunnerState::Get().Arm();
  return go_on;
}

bool CGameFrame::CountFrame() {
  ++updates_;
  return frame_limit_ <= 0 || updates_ < frame_limit_;
}

void CGameFrame::StepInput() {
  if (input_) input_->FrameStep();
}

void CGameFrame::FrameReset() {
  timing_base_ = platform::GetClock().NowMs();
  frames_in_window_ = 0;
}

namespace {

struct WaitArgs {
  platform::Window* window;
  uint32_t timeout_ms;
};

void* WaitForMessage(void* p) {
  auto* a = static_cast<WaitArgs*>(p);
  a->window->WaitMessage(a->timeout_ms);
  return nullptr;
}

}  // namespace

// The wait releases the interpreter lock, so that other interpreter threads
// (the hang-up watcher among them) run while the game sleeps.
void CGameFrame::WaitWithoutInterpreterLock(uint32_t timeout_ms) {
  WaitArgs args{window_.get(), timeout_ms};
  rb_thread_call_without_gvl(WaitForMessage, &args, RUBY_UBF_IO, nullptr);
}

void CGameFrame::DrawPhase() {
  const DrawDecision decision =
      DecideDraw(platform::GetClock().NowMs() - timing_base_, frame_rate_, frames_in_window_,
                 frame_count_, smooth_mode_, skipped_presents_);
  if (decision == DrawDecision::kSkipOddFrame) return;
  screen_->SetCellSize(32, 8);
  if (decision == DrawDecision::kSkipLateFrame) {
    ++skipped_presents_;
    return;
  }
  if (decision == DrawDecision::kRestartAndPresent) FrameReset();
  screen_->Present(nullptr, 0, true);
  skipped_presents_ = 0;
}

bool CGameFrame::WaitPhase() {
  platform::Clock& clock = platform::GetClock();
  // Display and system in use: SDL keeps the screen saver off while its
  // window exists, so there is nothing more to tell the system here.
  const int rate = screen_->GetFrameRate();
  if (rate != -1) measured_rate_ = rate;
  UpdateTitle();
  // Let other interpreter threads (the hang-up watcher) and pending
  // interrupts run.
  rb_thread_schedule();

  uint32_t now = clock.NowMs();
  if (now - timing_base_ >= 1000) {
    timing_base_ += 1000;
    frames_in_window_ = 0;
    if (now - timing_base_ >= 250) timing_base_ = now;
  }
  ++frames_in_window_;
  ++frame_count_;

  if (!cursor_hidden_ && !screen_->IsFullScreen() && now - last_cursor_move_ >= 500 &&
      window_->CursorInside()) {
    window_->SetCursorVisible(false);
    cursor_hidden_ = true;
  }

  while (PumpMessage()) {
    if (active_) {
      const double due = (1000.0 / frame_rate_) * frames_in_window_;
      const double now_in_window = static_cast<double>(clock.NowMs() - timing_base_);
      if (due <= now_in_window) return true;
      // Sleep until the frame is due; any message wakes the wait early, so
      // input is served as soon as it arrives, as with 1 ms steps, without
      // a thousand wake-ups a second.
      WaitWithoutInterpreterLock(static_cast<uint32_t>(std::ceil(due - now_in_window)));
    } else {
      WaitWithoutInterpreterLock(0);
      timing_base_ = clock.NowMs();
    }
  }
  return false;
}

void CGameFrame::CheckResetKey() {
  if (!platform::Keys().IsDown(platform::kVkF12)) return;
  ID reset_id = rb_intern("Reset");
  VALUE reset = rb_const_defined(rb_cObject, reset_id) ? rb_const_get(rb_cObject, reset_id)
                                                       : rb_define_class("Reset", rb_eException);
  rb_exc_raise(rb_exc_new_cstr(reset, ""));
}

}  // namespace marl::host
