// The script module Input: logical button constants and the module functions
// update, press?, trigger?, repeat?, dir4 and dir8, all working on the input
// object the host made current. Without one (no game running) nothing is
// pressed, the directions are 0 and update does nothing.
#include <ruby.h>

#include "input/kv_input.h"

namespace marl::input {

namespace {

// The button number is converted with the raising integer conversion (nil
// raises TypeError, a huge number RangeError); the conversion happens before
// anything else, so no C++ object is alive when it raises.
int ButtonArg(VALUE button) { return NUM2INT(button); }

VALUE InputUpdate(VALUE) {
  if (CKvInput* input = CurrentInput()) input->Update();
  return Qnil;
}

VALUE InputPress(VALUE, VALUE button) {
  int b = ButtonArg(button);
  CKvInput* input = CurrentInput();
  return input && input->Pressed(b) ? Qtrue : Qfalse;
}

VALUE InputTrigger(VALUE, VALUE button) {
  int b = ButtonArg(button);
  CKvInput* input = CurrentInput();
  return input && input->Triggered(b) ? Qtrue : Qfalse;
}

VALUE InputRepeat(VALUE, VALUE button) {
  int b = ButtonArg(button);
  CKvInput* input = CurrentInput();
  return input && input->Repeated(b) ? Qtrue : Qfalse;
}

VALUE InputDir4(VALUE) {
  CKvInput* input = CurrentInput();
  return INT2FIX(input ? input->Dir4() : 0);
}

VALUE InputDir8(VALUE) {
  CKvInput* input = CurrentInput();
  return INT2FIX(input ? input->Dir8() : 0);
}

}  // namespace

void RegisterInputModule() {
  static bool registered = false;
  if (registered) return;
  registered = true;

  VALUE m = rb_define_module("Input");
  // Registered in this order; scripts may list the constants.
  static constexpr struct {
    const char* name;
    int value;
  } kConstants[] = {
      {"LEFT", kButtonLeft}, {"UP", kButtonUp},       {"RIGHT", kButtonRight},
      {"DOWN", kButtonDown}, {"A", kButtonA},         {"B", kButtonB},
      {"C", kButtonC},       {"X", kButtonX},         {"Y", kButtonY},
      {"Z", kButtonZ},       {"L", kButtonL},         {"R", kButtonR},
      {"SHIFT", kButtonShift}, {"CTRL", kButtonCtrl}, {"ALT", kButtonAlt},
      {"F5", kButtonF5},     {"F6", kButtonF6},       {"F7", kButtonF7},
      {"F8", kButtonF8},     {"F9", kButtonF9},
  };
  for (const auto& c : kConstants) rb_define_const(m, c.name, INT2FIX(c.value));

  rb_define_module_function(m, "update", InputUpdate, 0);
  rb_define_module_function(m, "press?", InputPress, 1);
  rb_define_module_function(m, "trigger?", InputTrigger, 1);
  rb_define_module_function(m, "repeat?", InputRepeat, 1);
  rb_define_module_function(m, "dir4", InputDir4, 0);
  rb_define_module_function(m, "dir8", InputDir8, 0);
}

}  // namespace marl::input
