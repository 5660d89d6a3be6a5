// Graphics: the frame heartbeat (update), the frame timing values and the
// visibility of the picture. The timing itself lives in the game frame.
#include "graphics/bind_graphics.h"

#include <ruby.h>

#include "graphics/kv_screen.h"
#include "host/game_frame.h"
#include "host/watchdog.h"
#include "input/scripted_input.h"

namespace marl::graphics {

namespace {

using host::CGameFrame;
using host::CurrentFrame;

VALUE Update(VALUE) {
  CGameFrame* frame = CurrentFrame();
  if (!frame) return Qnil;
  host::RunnerState::Get().Disarm();
  frame->DrawPhase();
  frame->CheckResetKey();
  const bool go_on = frame->WaitPhase();
  input::AdvanceFrame();
  if (!go_on) {
    rb_eval_string("exit 0");
    return Qnil;
  }
  host::RunnerState::Get().Arm();
  return Qnil;
}

VALUE Reset(VALUE) {
  if (CGameFrame* frame = CurrentFrame()) frame->set_frame_rate(40);
  return Qnil;
}

VALUE FrameReset(VALUE) {
  if (CGameFrame* frame = CurrentFrame()) frame->FrameReset();
  return Qnil;
}

VALUE FrameRate(VALUE) {
  CGameFrame* frame = CurrentFrame();
  return INT2NUM(frame ? frame->frame_rate() : 40);
}

VALUE SetFrameRate(VALUE, VALUE rate) {
  int value = NUM2INT(rate);
  if (CGameFrame* frame = CurrentFrame()) frame->set_frame_rate(value);
  return rate;
}

VALUE FrameCount(VALUE) {
  CGameFrame* frame = CurrentFrame();
  return INT2NUM(frame ? frame->frame_count() : 0);
}

VALUE SetFrameCount(VALUE, VALUE count) {
  int value = NUM2INT(count);
  if (CGameFrame* frame = CurrentFrame()) frame->set_frame_count(value);
  return count;
}

VALUE Visible(VALUE) {
  CGameFrame* frame = CurrentFrame();
  return (frame && frame->screen()->IsVisible()) ? Qtrue : Qfalse;
}

VALUE SetVisible(VALUE, VALUE visible) {
  const bool show = RTEST(visible);
  if (CGameFrame* frame = CurrentFrame()) frame->screen()->SetVisible(show);
  return show ? Qtrue : Qfalse;
}

using Fn = VALUE (*)(ANYARGS);

}  // namespace

void RegisterGraphicsModule() {
  VALUE m = rb_define_module("Graphics");
  rb_define_module_function(m, "_reset", reinterpret_cast<Fn>(Reset), 0);
  rb_define_module_function(m, "update", reinterpret_cast<Fn>(Update), 0);
  rb_define_module_function(m, "frame_reset", reinterpret_cast<Fn>(FrameReset), 0);
  rb_define_module_function(m, "frame_rate", reinterpret_cast<Fn>(FrameRate), 0);
  rb_define_module_function(m, "frame_rate=", reinterpret_cast<Fn>(SetFrameRate), 1);
  rb_define_module_function(m, "frame_count", reinterpret_cast<Fn>(FrameCount), 0);
  rb_define_module_function(m, "frame_count=", reinterpret_cast<Fn>(SetFrameCount), 1);
  rb_define_module_function(m, "visible", reinterpret_cast<Fn>(Visible), 0);
  rb_define_module_function(m, "visible=", reinterpret_cast<Fn>(SetVisible), 1);
}

}  // namespace marl::graphics
