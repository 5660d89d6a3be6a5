// The interpreter environment of this folder's Ruby tests.
#include "ruby_env.h"

#include <gtest/gtest.h>

#include "graphics/bind_bitmap.h"
#include "graphics/bind_font.h"
#include "script/image_decoder.h"
#include "script/interpreter.h"
#include "text_test_util.h"
#include "types/register.h"

namespace marl::graphics::test {

namespace {

class RubyGraphicsEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    script::StartInterpreter();
    types::RegisterTable();
    types::RegisterColor();
    types::RegisterTone();
    types::RegisterRect();
    script::InstallImageDecoder();
    rb_define_class("MarlError", rb_eStandardError);
    SetCurrentFontList(&TestFontList());
    RegisterBitmap();
    RegisterFont("黑体");
  }
};

const auto* const g_env = ::testing::AddGlobalTestEnvironment(new RubyGraphicsEnvironment);

VALUE EvalRaw(const std::string& text, int* state) { return script::EvalWithFileName(text, "test", state); }

std::string Bytes(VALUE str) {
  if (!RB_TYPE_P(str, T_STRING)) return "<not a String>";
  return std::string(RSTRING_PTR(str), static_cast<size_t>(RSTRING_LEN(str)));
}

std::string LastError() {
  VALUE text = EvalRaw("\"#{$!.class}: #{$!.message}\"", nullptr);
  return Bytes(text);
}

}  // namespace

VALUE Eval(const std::string& text) {
  int state = 0;
  VALUE v = EvalRaw(text, &state);
  if (state) ADD_FAILURE() << "evaluating `" << text << "` raised " << LastError();
  return v;
}

std::string Inspect(const std::string& text) {
  int state = 0;
  VALUE v = EvalRaw("(" + text + "\n).inspect", &state);
  if (state) return "error: " + LastError();
  return Bytes(v);
}

std::string ErrorOf(const std::string& text) {
  int state = 0;
  EvalRaw(text, &state);
  return state ? LastError() : "no error";
}

}  // namespace marl::graphics::test
