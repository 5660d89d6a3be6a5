// The first joystick of the system, read through SDL for the input object.
//
// A pad that SDL knows as a game controller is read through the controller
// interface, so that every make reports the same button order: buttons 1 to
// 10 are A, B, X, Y, left shoulder, right shoulder, Back, Start, left stick,
// right stick (the order such pads have always reported as plain joysticks),
// and the face buttons are buttons 1 to 4 whatever the pad. Any other device
// is read as a raw joystick: axes 0 and 1, buttons 0 to 9.
//
// Axis values are moved from SDL's signed range to 0..65535, so that the
// input object's unsigned thresholds see the ranges it was written for. A
// directional pad (the controller's D-pad buttons, a raw joystick's first
// hat) pushes its axis to the end of the range, as pads whose directional
// pad drives the X and Y axes do.
#include <SDL.h>

#include "input/kv_input.h"
#include "platform/window.h"

namespace marl::input {

namespace {

constexpr uint32_t kAxisMax = 65535;

uint32_t AxisToUnsigned(Sint16 value) { return static_cast<uint32_t>(value + 32768); }

// Forces an axis to an end when the directional pad points that way.
void ApplyPad(bool low, bool high, uint32_t* axis) {
  if (low && !high) *axis = 0;
  if (high && !low) *axis = kAxisMax;
}

class SdlControllerJoystick : public JoystickDevice {
 public:
  explicit SdlControllerJoystick(SDL_GameController* pad) : pad_(pad) {}
  ~SdlControllerJoystick() override { SDL_GameControllerClose(pad_); }

  bool GetCaps(JoystickCaps* caps) override {
    *caps = {0, kAxisMax, 0, kAxisMax};
    return true;
  }

  bool GetPosition(JoystickPosition* p) override {
    SDL_GameControllerUpdate();
    if (!SDL_GameControllerGetAttached(pad_)) return false;
    p->x = AxisToUnsigned(SDL_GameControllerGetAxis(pad_, SDL_CONTROLLER_AXIS_LEFTX));
    p->y = AxisToUnsigned(SDL_GameControllerGetAxis(pad_, SDL_CONTROLLER_AXIS_LEFTY));
    auto held = [this](SDL_GameControllerButton b) {
      return SDL_GameControllerGetButton(pad_, b) != 0;
    };
    ApplyPad(held(SDL_CONTROLLER_BUTTON_DPAD_LEFT), held(SDL_CONTROLLER_BUTTON_DPAD_RIGHT), &p->x);
    ApplyPad(held(SDL_CONTROLLER_BUTTON_DPAD_UP), held(SDL_CONTROLLER_BUTTON_DPAD_DOWN), &p->y);
    static constexpr SDL_GameControllerButton kOrder[10] = {
        SDL_CONTROLLER_BUTTON_A,         SDL_CONTROLLER_BUTTON_B,
        SDL_CONTROLLER_BUTTON_X,         SDL_CONTROLLER_BUTTON_Y,
        SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
        SDL_CONTROLLER_BUTTON_BACK,      SDL_CONTROLLER_BUTTON_START,
        SDL_CONTROLLER_BUTTON_LEFTSTICK, SDL_CONTROLLER_BUTTON_RIGHTSTICK};
    p->buttons = 0;
    for (int i = 0; i < 10; ++i) {
      if (held(kOrder[i])) p->buttons |= 1u << i;
    }
    return true;
  }

 private:
  SDL_GameController* pad_;
};

class SdlRawJoystick : public JoystickDevice {
 public:
  explicit SdlRawJoystick(SDL_Joystick* stick) : stick_(stick) {}
  ~SdlRawJoystick() override { SDL_JoystickClose(stick_); }

  bool GetCaps(JoystickCaps* caps) override {
    if (SDL_JoystickNumAxes(stick_) < 0) return false;
    *caps = {0, kAxisMax, 0, kAxisMax};
    return true;
  }

  bool GetPosition(JoystickPosition* p) override {
    SDL_JoystickUpdate();
    if (!SDL_JoystickGetAttached(stick_)) return false;
    int axes = SDL_JoystickNumAxes(stick_);
    // A missing axis rests in the middle.
    p->x = axes > 0 ? AxisToUnsigned(SDL_JoystickGetAxis(stick_, 0)) : kAxisMax / 2;
    p->y = axes > 1 ? AxisToUnsigned(SDL_JoystickGetAxis(stick_, 1)) : kAxisMax / 2;
    if (SDL_JoystickNumHats(stick_) > 0) {
      Uint8 hat = SDL_JoystickGetHat(stick_, 0);
      ApplyPad(hat & SDL_HAT_LEFT, hat & SDL_HAT_RIGHT, &p->x);
      ApplyPad(hat & SDL_HAT_UP, hat & SDL_HAT_DOWN, &p->y);
    }
    p->buttons = 0;
    int count = SDL_JoystickNumButtons(stick_);
    for (int i = 0; i < 10 && i < count; ++i) {
      if (SDL_JoystickGetButton(stick_, i)) p->buttons |= 1u << i;
    }
    return true;
  }

 private:
  SDL_Joystick* stick_;
};

}  // namespace

std::unique_ptr<JoystickDevice> OpenFirstJoystick() {
  // Headless runs have no devices at all.
  if (platform::IsHeadless()) return nullptr;
  if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER) && SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
    return nullptr;
  if (SDL_NumJoysticks() < 1) return nullptr;
  if (SDL_IsGameController(0)) {
    if (SDL_GameController* pad = SDL_GameControllerOpen(0))
      return std::make_unique<SdlControllerJoystick>(pad);
  }
  if (SDL_Joystick* stick = SDL_JoystickOpen(0)) return std::make_unique<SdlRawJoystick>(stick);
  return nullptr;
}

}  // namespace marl::input
