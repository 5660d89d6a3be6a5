// Graphics: the frame heartbeat (update), freeze and transition, the frame
// timing values and the visibility of the picture. The timing itself lives
// in the game frame, the transition steps in kv_transition.
#include "graphics/bind_graphics.h"

#include <ruby.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/nx_sprite.h"
#include "engine/nx_surface.h"
#include "graphics/kv_screen.h"
#include "graphics/kv_transition.h"
#include "host/game_frame.h"
#include "host/watchdog.h"
#include "input/kv_input.h"
#include "input/scripted_input.h"

namespace marl::graphics {

namespace {

using host::CGameFrame;
using host::CurrentFrame;

// The player's --frames: the game ends after this many updates (0: never).
long g_frame_limit = 0;
long g_updates = 0;

// The rule map of the running (or last) image transition. It lives outside
// any C++ frame because an update inside the transition may leave by a Ruby
// jump (reset, exit) while the freeze sprite still points at it.
std::unique_ptr<engine::CNxSurface> g_rule_map;

VALUE Update(VALUE) {
  CGameFrame* frame = CurrentFrame();
  if (!frame) return Qnil;
  host::RunnerState::Get().Disarm();
  frame->DrawPhase();
  frame->CheckResetKey();
  bool go_on = frame->WaitPhase();
  input::AdvanceFrame();
  // The last allowed update ends the game as a closed window does.
  if (g_frame_limit > 0 && ++g_updates >= g_frame_limit) go_on = false;
  if (!go_on) {
    rb_eval_string("exit 0");
    return Qnil;
  }
  host::RunnerState::Get().Arm();
  return Qnil;
}

VALUE Reset(VALUE) {
  if (CGameFrame* frame = CurrentFrame()) {
    frame->set_frame_rate(40);
    frame->freeze_sprite()->SetVisible(false);
    frame->frozen_image()->FillRect(nullptr, 0);
  }
  return Qnil;
}

VALUE Freeze(VALUE) {
  CGameFrame* frame = CurrentFrame();
  if (!frame) return Qnil;
  frame->DrawPhase();
  CaptureFrozenPicture(frame->screen(), frame->frozen_image(), frame->freeze_sprite());
  return Qnil;
}

void TransitionUpdate(void*) { Update(Qnil); }

// Loads the rule map into g_rule_map; kept apart from Transition so that no
// C++ object is alive where Transition raises.
RuleImageResult LoadRuleMap(VALUE filename, int width, int height) {
  std::string name(RSTRING_PTR(filename), static_cast<size_t>(RSTRING_LEN(filename)));
  g_rule_map.reset();
  return LoadRuleImage(name, width, height, &g_rule_map);
}

VALUE Transition(int argc, VALUE* argv, VALUE) {
  CGameFrame* frame = CurrentFrame();
  if (!frame || !frame->freeze_sprite()->IsVisible()) return Qnil;
  if (argc > 3) rb_raise(rb_eArgError, "wrong # of arguments (%d for %d)", 3, argc);
  const int duration = argc > 0 ? NUM2INT(argv[0]) : 8;
  VALUE filename = argc > 1 ? argv[1] : rb_str_new_cstr("");
  Check_Type(filename, T_STRING);
  const int vague = argc > 2 ? NUM2INT(argv[2]) : 20;

  engine::CNxSurfaceSprite* sprite = frame->freeze_sprite();
  sprite->SetVisible(true);
  frame->FrameReset();
  engine::CNxSurface* rule = nullptr;
  if (RSTRING_LEN(filename) > 0) {
    const RuleImageResult loaded = LoadRuleMap(filename, frame->screen()->width(), frame->screen()->height());
    if (loaded == RuleImageResult::kMissing) {
      sprite->SetVisible(false);
      rb_syserr_fail_str(ENOENT, filename);
    }
    if (loaded == RuleImageResult::kLoaded) rule = g_rule_map.get();
  }
  RunTransitionSteps(sprite, duration, rule, vague, TransitionUpdate, nullptr);
  sprite->SetVisible(false);
  if (frame->input()) frame->input()->FrameStep();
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
  if (const char* limit = std::getenv("MARL_FRAME_LIMIT")) g_frame_limit = std::strtol(limit, nullptr, 10);
  g_updates = 0;
  VALUE m = rb_define_module("Graphics");
  rb_define_module_function(m, "_reset", reinterpret_cast<Fn>(Reset), 0);
  rb_define_module_function(m, "update", reinterpret_cast<Fn>(Update), 0);
  rb_define_module_function(m, "freeze", reinterpret_cast<Fn>(Freeze), 0);
  rb_define_module_function(m, "transition", reinterpret_cast<Fn>(Transition), -1);
  rb_define_module_function(m, "frame_reset", reinterpret_cast<Fn>(FrameReset), 0);
  rb_define_module_function(m, "frame_rate", reinterpret_cast<Fn>(FrameRate), 0);
  rb_define_module_function(m, "frame_rate=", reinterpret_cast<Fn>(SetFrameRate), 1);
  rb_define_module_function(m, "frame_count", reinterpret_cast<Fn>(FrameCount), 0);
  rb_define_module_function(m, "frame_count=", reinterpret_cast<Fn>(SetFrameCount), 1);
  rb_define_module_function(m, "visible", reinterpret_cast<Fn>(Visible), 0);
  rb_define_module_function(m, "visible=", reinterpret_cast<Fn>(SetVisible), 1);
}

}  // namespace marl::graphics
