// The interpreter's set-up: the end-of-collection hook, protected evaluation
// with shared top-level locals, and backtraces without the host's own line.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/clock.h"
#include "script/interpreter.h"

namespace marl::script {
namespace {

int g_collections = 0;
uint32_t g_longest_ms = 0;
void CountCollection(uint32_t duration_ms) {
  ++g_collections;
  g_longest_ms = std::max(g_longest_ms, duration_ms);
}

// A clock that moves on by 7 ms at every reading: a collection read as it
// starts and as it ends lasts 7 ms.
class SteppingClock final : public platform::Clock {
 public:
  uint32_t NowMs() override { return now_ += 7; }
  void SleepMs(uint32_t ms) override { now_ += ms; }

 private:
  uint32_t now_ = 0;
};

std::string Inspect(const std::string& code) {
  int state = 0;
  VALUE v = EvalString("(" + code + ").inspect", &state);
  if (state || !RB_TYPE_P(v, T_STRING)) return "<failed>";
  return std::string(RSTRING_PTR(v), RSTRING_LEN(v));
}

TEST(Interpreter, EveryCollectionEndsWithTheHookAndItsDuration) {
  StartInterpreter();
  SteppingClock clock;
  platform::SetClock(&clock);
  SetGcEndHook(CountCollection);
  g_collections = 0;
  g_longest_ms = 0;
  int state = 0;
  EvalString("GC.start; GC.start(full_mark: false)", &state);
  SetGcEndHook(nullptr);
  platform::SetClock(nullptr);
  EXPECT_EQ(state, 0);
  EXPECT_GE(g_collections, 2);
  EXPECT_EQ(g_longest_ms, 7u);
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
