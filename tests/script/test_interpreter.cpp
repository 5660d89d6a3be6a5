// The interpreter's set-up: the end-of-collection hook, protected evaluation
// with shared top-level locals, and backtraces without the host's own line.
#include <gtest/gtest.h>

#include "script/interpreter.h"

namespace marl::script {
namespace {

int g_collections = 0;
void CountCollection() { ++g_collections; }

std::string Inspect(const std::string& code) {
  int state = 0;
  VALUE v = EvalString("(" + code + ").inspect", &state);
  if (state || !RB_TYPE_P(v, T_STRING)) return "<failed>";
  return std::string(RSTRING_PTR(v), RSTRING_LEN(v));
}

TEST(Interpreter, EveryCollectionEndsWithTheHook) {
  StartInterpreter();
  SetGcEndHook(CountCollection);
  g_collections = 0;
  int state = 0;
  EvalString("GC.start; GC.start(full_mark: false)", &state);
  SetGcEndHook(nullptr);
  EXPECT_EQ(state, 0);
  EXPECT_GE(g_collections, 2);
}

TEST(Interpreter, ProtectedEvaluationKeepsLocalsAndReportsErrors) {
  StartInterpreter();
  int state = 0;
  EvalWithFileName("kept_local = 42", "Section000", &state);
  ASSERT_EQ(state, 0);
  EXPECT_EQ(Inspect("kept_local"), "42");
  VALUE v = EvalWithFileName("\n\nraise 'x'", "Section004", &state);
  EXPECT_NE(state, 0);
  EXPECT_TRUE(NIL_P(v));
  // $! stays for the error formatter; its backtrace is the text's own lines.
  EXPECT_EQ(Inspect("$!.message"), "\"x\"");
  EXPECT_EQ(Inspect("$@"), "[\"Section004:3:in `<main>'\"]");
}

TEST(Interpreter, CompatibilityAndLoadPath) {
  StartInterpreter();
  EXPECT_EQ(Inspect("[1.type, 'a'.type, nil.type]"), "[Integer, String, NilClass]");
  EXPECT_EQ(Inspect("$KCODE = 'U'; $KCODE"), "\"U\"");
  EXPECT_EQ(Inspect("[defined?(Zlib::Inflate), defined?(Win32API), Hangup.superclass]"),
            "[\"constant\", \"constant\", Exception]");
  EXPECT_EQ(Inspect("'é'.encoding"), "#<Encoding:UTF-8>");
}

}  // namespace
}  // namespace marl::script
