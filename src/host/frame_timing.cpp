// Frame pacing: the draw phase and the wait phase of Graphics.update.
//
// Frame k of each second is released no earlier than the timing base plus
// k × 1000 / frame rate milliseconds. Late frames skip their present (at most
// four in a row); four or more frames behind, the timing restarts.
#include <ruby.h>
#include <ruby/thread.h>

#include <algorithm>
#include <cmath>

#include "audio/kv_audio.h"
#include "graphics/kv_screen.h"
#include "host/frame_pacing.h"
#include "host/game_frame.h"
#include "host/watchdog.h"
#include "input/input_recorder.h"
#include "input/kv_input.h"
#include "input/scripted_input.h"
#include "platform/clock.h"
#include "platform/key_state.h"
#include "script/interpreter.h"

namespace marl::host {

bool CGameFrame::UpdateFrame() {
  RunnerState::Get().Disarm();
  DrawPhase();
  stats_.WorkEnded();
  CheckResetKey();
  bool go_on = WaitPhase();
  input::AdvanceFrame();
  stats_.WorkBegan();
  // The last allowed update ends the game as a closed window does.
  if (!CountFrame()) go_on = false;
  const int interrupted = TakeInterruptedJump();
  // A recorded session notes where its game ended, for the replay to end there.
  if (!go_on) input::RecordSessionEnd(updates_);
  if (go_on || interrupted) RunnerState::Get().Arm();
  // What interrupted the wait raises only now that the frame is complete
  // and the watchdog armed again, as it would have at the script's next
  // step after the update.
  if (interrupted) rb_jump_tag(interrupted);
  return go_on;
}

bool CGameFrame::CountFrame() {
  ++updates_;
  return frame_limit_ <= 0 || updates_ < frame_limit_;
}

int CGameFrame::TakeInterruptedJump() {
  const int state = interrupted_jump_;
  interrupted_jump_ = 0;
  return state;
}

void CGameFrame::StepInput() {
  if (input_) input_->FrameStep();
}

void CGameFrame::FrameReset() {
  timing_base_ = platform::GetClock().NowMs();
  frames_in_window_ = 0;
}

namespace {

// The longest single wait for a message: the period of the audio system's
// timer, which runs whenever messages are pumped (a window timer's message
// would end the wait as often).
constexpr uint32_t kLongestWaitMs = audio::kTimerPeriodMs;

struct WaitArgs {
  platform::Window* window;
  uint32_t timeout_ms;
};

void* WaitForMessage(void* p) {
  auto* a = static_cast<WaitArgs*>(p);
  a->window->WaitMessage(a->timeout_ms);
  return nullptr;
}

// The interpreter calls this from another thread, or from its signal
// handler, when the waiting thread must serve an interrupt: Thread#raise or
// #kill, a signal, another thread waking it. Waking the window ends the wait
// at once, with or without a display (a wait that merely resumed after the
// interruption would keep the interrupt waiting, forever while the window
// is inactive).
void UnblockWait(void* window) { static_cast<platform::Window*>(window)->Wake(); }

VALUE CheckInterrupts(VALUE) {
  rb_thread_check_ints();
  return Qnil;
}

VALUE YieldToOtherThreads(VALUE) {
  rb_thread_schedule();
  return Qnil;
}

}  // namespace

bool CGameFrame::ServeInterrupts(bool yield) {
  int state = 0;
  script::Protect(yield ? YieldToOtherThreads : CheckInterrupts, Qnil, &state);
  if (state == 0) return true;
  if (interrupted_jump_ == 0) interrupted_jump_ = state;
  return false;
}

// The wait releases the interpreter lock, so that other interpreter threads
// run while the game sleeps.
bool CGameFrame::WaitWithoutInterpreterLock(uint32_t timeout_ms) {
  window_->ClearWake();
  WaitArgs args{window_.get(), timeout_ms};
  // Interrupts are not served by the call itself but below, under
  // protection, because this may run in host code outside the interpreter
  // (the runner's loop while F12 is held). Waking the window is safe in a
  // signal handler, so the interpreter may wake the wait as it takes a
  // signal, and a trapped signal is served at once too.
  rb_nogvl(WaitForMessage, &args, UnblockWait, window_.get(), RB_NOGVL_INTR_FAIL | RB_NOGVL_UBF_ASYNC_SAFE);
  // A wake is meant for this wait only; left set, it would turn the waits
  // of a modal loop (the settings dialog) into a busy loop. An interrupt
  // that woke the wait is flagged in the interpreter before the wake, so
  // it is served below all the same.
  window_->ClearWake();
  return ServeInterrupts(false);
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
  // Let other interpreter threads and pending interrupts run.
  const bool interrupted = !ServeInterrupts(true);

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

  if (interrupted) return true;
  while (PumpMessage()) {
    if (active_) {
      const double due = (1000.0 / frame_rate_) * frames_in_window_;
      const double now_in_window = static_cast<double>(clock.NowMs() - timing_base_);
      if (due <= now_in_window) return true;
      // Sleep until the frame is due; any message wakes the wait early, so
      // input is served as soon as it arrives, as with 1 ms steps, without
      // a thousand wake-ups a second.
      const uint32_t wait_ms = static_cast<uint32_t>(std::ceil(due - now_in_window));
      if (!WaitWithoutInterpreterLock(std::min(wait_ms, kLongestWaitMs))) return true;
    } else {
      // Inactive: the game stands still until a message comes. The wait is
      // cut into slices all the same, for the audio timer, and because a
      // signal the interpreter takes while it has other threads is only seen
      // at this thread's next check (with no other thread, it wakes the
      // wait at once).
      const bool served = WaitWithoutInterpreterLock(kLongestWaitMs);
      timing_base_ = clock.NowMs();
      if (!served) return true;
    }
  }
  return false;
}

void CGameFrame::CheckResetKey() {
  if (!platform::Keys().IsDown(platform::kVkF12)) return;
  ID reset_id = rb_intern("Reset");
  VALUE reset;
  if (rb_const_defined(rb_cObject, reset_id)) {
    reset = rb_const_get(rb_cObject, reset_id);
  } else {
    // Made as `Object::Reset = Class.new(Exception)` would make it, not with
    // rb_define_class: a class defined from C is kept for the life of the
    // process, and a game that removes its constants before it starts again
    // would leave one more with every press of F12.
    reset = rb_class_new_instance(1, &rb_eException, rb_cClass);
    rb_const_set(rb_cObject, reset_id, reset);
  }
  rb_exc_raise(rb_exc_new_cstr(reset, ""));
}

}  // namespace marl::host
