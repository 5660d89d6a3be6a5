// Graphics: the frame heartbeat (update), freeze and transition, the frame
// timing values and the visibility of the picture. The heartbeat and the
// timing belong to the running game (GameHost), the transition steps to
// kv_transition.
#include "graphics/bind_graphics.h"

#include <ruby.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/nx_sprite.h"
#include "engine/nx_surface.h"
#include "graphics/game_host.h"
#include "graphics/kv_screen.h"
#include "graphics/kv_transition.h"
#include "script/bind_support.h"

namespace marl::graphics {

namespace {

// The rule map of the running (or last) image transition. It lives outside
// any C++ frame because an update inside the transition may leave by a Ruby
// jump (reset, exit) while the freeze sprite still points at it.
std::unique_ptr<engine::CNxSurface> g_rule_map;

VALUE Update(VALUE) {
  GameHost* host = CurrentGameHost();
  if (!host) return Qnil;
  if (!host->UpdateFrame()) rb_eval_string("exit 0");
  return Qnil;
}

VALUE Reset(VALUE) {
  if (GameHost* host = CurrentGameHost()) {
    host->set_frame_rate(40);
    host->freeze_sprite()->SetVisible(false);
    host->frozen_image()->FillRect(nullptr, 0);
  }
  return Qnil;
}

VALUE Freeze(VALUE) {
  GameHost* host = CurrentGameHost();
  if (!host) return Qnil;
  host->DrawPhase();
  CaptureFrozenPicture(host->screen(), host->frozen_image(), host->freeze_sprite());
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
  GameHost* host = CurrentGameHost();
  if (!host || !host->freeze_sprite()->IsVisible()) return Qnil;
  script::CheckArgumentCount(argc, 0, 3);
  const int duration = argc > 0 ? NUM2INT(argv[0]) : 8;
  VALUE filename = argc > 1 ? argv[1] : rb_str_new_cstr("");
  Check_Type(filename, T_STRING);
  const int vague = argc > 2 ? NUM2INT(argv[2]) : 20;

  engine::CNxSurfaceSprite* sprite = host->freeze_sprite();
  sprite->SetVisible(true);
  host->FrameReset();
  engine::CNxSurface* rule = nullptr;
  if (RSTRING_LEN(filename) > 0) {
    const RuleImageResult loaded = LoadRuleMap(filename, host->screen()->width(), host->screen()->height());
    if (loaded == RuleImageResult::kMissing) {
      sprite->SetVisible(false);
      rb_syserr_fail_str(ENOENT, filename);
    }
    if (loaded == RuleImageResult::kLoaded) rule = g_rule_map.get();
  }
  RunTransitionSteps(sprite, duration, rule, vague, TransitionUpdate, nullptr);
  sprite->SetVisible(false);
  host->StepInput();
  return Qnil;
}

VALUE FrameReset(VALUE) {
  if (GameHost* host = CurrentGameHost()) host->FrameReset();
  return Qnil;
}

VALUE FrameRate(VALUE) {
  GameHost* host = CurrentGameHost();
  return INT2NUM(host ? host->frame_rate() : 40);
}

VALUE SetFrameRate(VALUE, VALUE rate) {
  int value = NUM2INT(rate);
  if (GameHost* host = CurrentGameHost()) host->set_frame_rate(value);
  return rate;
}

VALUE FrameCount(VALUE) {
  GameHost* host = CurrentGameHost();
  return INT2NUM(host ? host->frame_count() : 0);
}

VALUE SetFrameCount(VALUE, VALUE count) {
  int value = NUM2INT(count);
  if (GameHost* host = CurrentGameHost()) host->set_frame_count(value);
  return count;
}

VALUE Visible(VALUE) {
  GameHost* host = CurrentGameHost();
  return (host && host->screen()->IsVisible()) ? Qtrue : Qfalse;
}

VALUE SetVisible(VALUE, VALUE visible) {
  const bool show = RTEST(visible);
  if (GameHost* host = CurrentGameHost()) host->screen()->SetVisible(show);
  return show ? Qtrue : Qfalse;
}

using Fn = VALUE (*)(ANYARGS);

}  // namespace

void RegisterGraphicsModule() {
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
