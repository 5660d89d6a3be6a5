// The interpreter environment shared by the tests of this folder.
#include "ruby_env.h"

#include <gtest/gtest.h>

#include "script/builtin_texts.h"
#include "script/globals.h"
#include "script/interpreter.h"
#include "types/register.h"

namespace marl::test {

namespace {

// Stage 1 of the runtime's set-up, as far as this folder's classes need it.
class RubyEnvironment : public ::testing::Environment {
 public:
  // Runs once before any test of the process; the Saga text is evaluated last, after load_data,
  // save_data and the value classes above are in place.
  void SetUp() override {
    script::StartInterpreter();
    script::DefineDataFunctions();
    types::RegisterTable();
    types::RegisterColor();
    types::RegisterTone();
    types::RegisterRect();
    int state = 0;
    script::EvalString(script::SagaClassesText(), &state);
    // The message is built only on failure; evaluating `raise $!` raises the pending exception
    // again, so ErrorOf reports its class and message.
    ASSERT_EQ(state, 0) << "the Saga text failed: " << ErrorOf("raise $!");
  }
};

const auto* const g_env = ::testing::AddGlobalTestEnvironment(new RubyEnvironment);

VALUE EvalRaw(const std::string& text, int* state) {
  return script::EvalWithFileName(text, "test", state);
}

std::string LastError() {
  VALUE text = EvalRaw("\"#{$!.class}: #{$!.message}\"", nullptr);
  return RB_TYPE_P(text, T_STRING) ? Bytes(text) : "?";
}

}  // namespace

VALUE Eval(const std::string& text) {
  int state = 0;
  VALUE v = EvalRaw(text, &state);
  // A raise is recorded as a non-fatal failure, so the calling test goes on with whatever value
  // came back.
  if (state) ADD_FAILURE() << "evaluating `" << text << "` raised " << LastError();
  return v;
}

std::string Inspect(const std::string& text) {
  int state = 0;
  // The newline keeps a trailing # comment in text from swallowing the closing parenthesis; the
  // parentheses let text hold several statements, and the last one's value is inspected.
  VALUE v = EvalRaw("(" + text + "\n).inspect", &state);
  if (state) return "error: " + LastError();
  return Bytes(v);
}

std::string ErrorOf(const std::string& text) {
  int state = 0;
  EvalRaw(text, &state);
  return state ? LastError() : "no error";
}

std::string Bytes(VALUE str) {
  if (!RB_TYPE_P(str, T_STRING)) return "<not a String>";
  return std::string(RSTRING_PTR(str), static_cast<size_t>(RSTRING_LEN(str)));
}

}  // namespace marl::test
