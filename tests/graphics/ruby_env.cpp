// The interpreter environment of this folder's Ruby tests.
#include "ruby_env.h"

#include <gtest/gtest.h>

#include "graphics/bind_bitmap.h"
#include "graphics/bind_font.h"
#include "graphics/game_host.h"
#include "script/bind_support.h"
#include "script/interpreter.h"
#include "text_test_util.h"
#include "types/register.h"

namespace marl::graphics::test {

namespace {

// The running game as far as bitmaps and fonts ask for it: its font list.
// There is no screen; these tests never show anything.
class FontOnlyHost : public GameHost {
 public:
  // Only font_list is real. The screen and surface accessors give null, so any path under test
  // that needs them would meet a null pointer.
  CKvScreen* screen() const override { return nullptr; }
  engine::CNxSurface* empty_surface() const override { return nullptr; }
  engine::CNxSurface* frozen_image() const override { return nullptr; }
  engine::CNxSurfaceSprite* freeze_sprite() const override { return nullptr; }
  CKvFontList* font_list() const override { return &TestFontList(); }
  bool UpdateFrame() override { return true; }
  void DrawPhase() override {}
  void StepInput() override {}
  void FrameReset() override {}
  // The frame rate is fixed at 40 and the setters ignore their argument, since no test runs
  // frames.
  int frame_rate() const override { return 40; }
  void set_frame_rate(int) override {}
  int frame_count() const override { return 0; }
  void set_frame_count(int) override {}
};

// It is registered as a global environment, so SetUp runs once before the first test of the
// process and TearDown runs after the last.
class RubyGraphicsEnvironment : public ::testing::Environment {
 public:
  // The interpreter must start before anything is registered. The host is installed before Bitmap
  // and Font are registered. The default font name given here is the one the Text cases and the
  // CJK drawing test rely on.
  void SetUp() override {
    script::StartInterpreter();
    types::RegisterTable();
    types::RegisterColor();
    types::RegisterTone();
    types::RegisterRect();
    script::DefineMarlError();
    SetCurrentGameHost(&host_);
    RegisterBitmap();
    RegisterFont("黑体");
  }
  // Clears the current host so nothing is left pointing at host_, which is destroyed with the
  // environment.
  void TearDown() override { SetCurrentGameHost(nullptr); }

 private:
  FontOnlyHost host_;
};

// Google Test takes ownership of the environment. The variable exists only so the registration
// runs during static initialisation.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new RubyGraphicsEnvironment);

// "test" is the file name Ruby reports for errors. `state` turns nonzero when an exception
// escapes; passing nullptr means the caller does not look.
VALUE EvalRaw(const std::string& text, int* state) { return script::EvalWithFileName(text, "test", state); }

std::string Bytes(VALUE str) {
  // Guards against a non-String value, for example when evaluating the message text itself raised
  // and gave no string.
  if (!RB_TYPE_P(str, T_STRING)) return "<not a String>";
  return std::string(RSTRING_PTR(str), static_cast<size_t>(RSTRING_LEN(str)));
}

std::string LastError() {
  // Formats $!, the most recently raised exception. It must run straight after the failing
  // evaluation, before anything else raises.
  VALUE text = EvalRaw("\"#{$!.class}: #{$!.message}\"", nullptr);
  return Bytes(text);
}

}  // namespace

VALUE Eval(const std::string& text) {
  int state = 0;
  VALUE v = EvalRaw(text, &state);
  // ADD_FAILURE marks the current test failed but lets it continue, so one bad script does not
  // hide the checks after it.
  if (state) ADD_FAILURE() << "evaluating `" << text << "` raised " << LastError();
  return v;
}

std::string Inspect(const std::string& text) {
  int state = 0;
  // The text goes inside parentheses with a newline before ")". This lets several statements or a
  // trailing comment still form one expression: "b = Bitmap.new(1, 1); b.width" becomes "(b =
  // Bitmap.new(1, 1); b.width\n).inspect".
  VALUE v = EvalRaw("(" + text + "\n).inspect", &state);
  if (state) return "error: " + LastError();
  return Bytes(v);
}

std::string ErrorOf(const std::string& text) {
  int state = 0;
  EvalRaw(text, &state);
  // Only whether the evaluation raised matters; its value is dropped.
  return state ? LastError() : "no error";
}

}  // namespace marl::graphics::test
