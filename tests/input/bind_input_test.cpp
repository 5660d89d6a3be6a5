// The module Input as scripts see it: constants, argument conversion, the
// module functions on the current input object and without one, and the
// Win32API key functions answering from the same (scripted) key state.
#include <ruby.h>

#include <string>
#include <vector>

#include "input/kv_input.h"
#include "input/scripted_input.h"
#include "input_test_util.h"
#include "script/interpreter.h"

namespace marl::input {
namespace {

using testing::KeyStateTest;
namespace pf = marl::platform;

// The interpreter is started and the module registered once for the whole suite. TearDown clears
// the current input object and stops any input script before the keys are reset. That way no test
// hands a dangling object pointer or scripted events to the next one.
class InputModule : public KeyStateTest {
 protected:
  static void SetUpTestSuite() {
    script::StartInterpreter();
    RegisterInputModule();
  }
  void TearDown() override {
    SetCurrentInput(nullptr);
    StopInputScript();
    KeyStateTest::TearDown();
  }

  // The inspected result of a Ruby expression, or "!" and the class of the
  // exception it raised.
  static std::string Eval(const std::string& code) {
    // The code runs inside begin/rescue, so an exception comes back as "!" plus its class name
    // instead of aborting. A non-zero state or a non-string result means the wrapper itself
    // failed.
    int state = 0;
    VALUE v = script::EvalString(
        "begin\n(" + code + ").inspect\nrescue Exception => e\n'!' + e.class.name\nend", &state);
    if (state != 0 || !RB_TYPE_P(v, T_STRING)) return "<evaluation failed>";
    return std::string(RSTRING_PTR(v), RSTRING_LEN(v));
  }
};

TEST_F(InputModule, ConstantsInOrder) {
  // The constants are expected in their definition order, and each holds its button number: LEFT
  // 4, UP 8, RIGHT 6 and DOWN 2 follow the keypad layout, and A..F9 are 11..29.
  EXPECT_EQ(Eval("Input.constants.map { |c| [c.to_s, Input.const_get(c)] }"),
            "[[\"LEFT\", 4], [\"UP\", 8], [\"RIGHT\", 6], [\"DOWN\", 2], [\"A\", 11], "
            "[\"B\", 12], [\"C\", 13], [\"X\", 14], [\"Y\", 15], [\"Z\", 16], [\"L\", 17], "
            "[\"R\", 18], [\"SHIFT\", 21], [\"CTRL\", 22], [\"ALT\", 23], [\"F5\", 25], "
            "[\"F6\", 26], [\"F7\", 27], [\"F8\", 28], [\"F9\", 29]]");
  EXPECT_EQ(Eval("Input.class"), "Module");
}

TEST_F(InputModule, MethodsAreModuleFunctions) {
  EXPECT_EQ(Eval("%w(update press? trigger? repeat? dir4 dir8).map { |m| Input.respond_to?(m) }"),
            "[true, true, true, true, true, true]");
  // An object extended with Input does not publicly answer press?. The functions are meant to be
  // called on the module, not mixed into other objects.
  EXPECT_EQ(Eval("Object.new.extend(Input).respond_to?(:press?)"), "false");
}

TEST_F(InputModule, SecondRegistrationIsSkipped) {
  // Registering a second time must not recreate the removed constant. The interpreter lives for
  // the whole suite, so F9 is set back afterwards for the later tests.
  ASSERT_EQ(Eval("Input.send(:remove_const, :F9)"), "29");
  RegisterInputModule();
  EXPECT_EQ(Eval("Input.const_defined?(:F9)"), "false");
  Eval("Input.const_set(:F9, 29)");
}

struct ArgCase {
  const char* expression;
  const char* result;
};

class Arguments : public InputModule, public ::testing::WithParamInterface<ArgCase> {};

TEST_P(Arguments, ConversionAndRange) {
  CKvInput in(nullptr);
  SetCurrentInput(&in);
  // Under the default assignment Z sets button A (11). After one update, A is pressed, triggered
  // and repeated all at once.
  Hold('Z');  // A (11) held and new
  Eval("Input.update");
  EXPECT_EQ(Eval(GetParam().expression), GetParam().result) << GetParam().expression;
}

// Floats are truncated (11.9 counts as 11), and integers outside 1..29 answer false. Values beyond
// a 32-bit int raise RangeError: 11 - 2**32 is -4294967285. Non-numeric arguments raise TypeError,
// and a wrong argument count raises ArgumentError.
INSTANTIATE_TEST_SUITE_P(
    Cases, Arguments,
    ::testing::Values(
        ArgCase{"Input.press?(Input::A)", "true"}, ArgCase{"Input.trigger?(11)", "true"},
        ArgCase{"Input.repeat?(11)", "true"}, ArgCase{"Input.press?(11.9)", "true"},
        ArgCase{"Input.press?(Input::B)", "false"}, ArgCase{"Input.press?(0)", "false"},
        ArgCase{"Input.trigger?(0)", "false"}, ArgCase{"Input.repeat?(0)", "false"},
        ArgCase{"Input.press?(30)", "false"}, ArgCase{"Input.trigger?(30)", "false"},
        ArgCase{"Input.repeat?(30)", "false"}, ArgCase{"Input.press?(-1)", "false"},
        ArgCase{"Input.trigger?(-1)", "false"}, ArgCase{"Input.repeat?(-1)", "false"},
        ArgCase{"Input.press?(11 - 2**32)", "!RangeError"},
        ArgCase{"Input.press?(nil)", "!TypeError"}, ArgCase{"Input.trigger?('11')", "!TypeError"},
        ArgCase{"Input.repeat?(:A)", "!TypeError"}, ArgCase{"Input.press?(2**40)", "!RangeError"},
        ArgCase{"Input.press?", "!ArgumentError"}, ArgCase{"Input.press?(11, 12)", "!ArgumentError"},
        ArgCase{"Input.update(1)", "!ArgumentError"}, ArgCase{"Input.dir4(1)", "!ArgumentError"},
        ArgCase{"Input.update", "nil"}));

TEST_F(InputModule, UpdateAdvancesTheCurrentObject) {
  CKvInput in(nullptr);
  SetCurrentInput(&in);
  Hold(pf::kVkRight);
  Hold(pf::kVkDown);
  // Before the first update the directions are still 0, even though keys are held.
  EXPECT_EQ(Eval("[Input.dir4, Input.dir8]"), "[0, 0]");
  EXPECT_EQ(Eval("Input.update"), "nil");
  // Right and Down both start in the same frame: dir4 picks the horizontal 6, and dir8 gives the
  // diagonal 3.
  EXPECT_EQ(Eval("[Input.dir4, Input.dir8, Input.trigger?(Input::RIGHT)]"), "[6, 3, true]");
  Eval("Input.update");
  EXPECT_EQ(Eval("[Input.press?(Input::DOWN), Input.trigger?(Input::DOWN)]"), "[true, false]");
  EXPECT_TRUE(in.Pressed(kButtonDown));
  // The host's extra frame step and the script's update are one sequence.
  Hold(pf::kVkF5);
  // The host's FrameStep consumes F5's new press, so the script's next update sees F5 held but not
  // triggered.
  in.FrameStep();
  Eval("Input.update");
  EXPECT_EQ(Eval("[Input.press?(Input::F5), Input.trigger?(Input::F5)]"), "[true, false]");
}

TEST_F(InputModule, RepeatThroughTheModule) {
  CKvInput in(nullptr);
  SetCurrentInput(&in);
  Hold('X');
  // Holding X (button B) repeats on update 1, then 16, then every fourth update.
  EXPECT_EQ(Eval("(1..24).select { Input.update; Input.repeat?(Input::B) }"), "[1, 16, 20, 24]");
}

TEST_F(InputModule, WithoutAGameNothingIsPressed) {
  // With no current object every query is false or 0. Argument conversion still runs, so nil still
  // raises TypeError.
  SetCurrentInput(nullptr);
  Hold('Z');
  Hold(pf::kVkLeft);
  EXPECT_EQ(Eval("Input.update"), "nil");
  EXPECT_EQ(Eval("[Input.press?(11), Input.trigger?(11), Input.repeat?(11), Input.dir4, "
                 "Input.dir8]"),
            "[false, false, false, 0, 0]");
  EXPECT_EQ(Eval("Input.press?(nil)"), "!TypeError");
}

TEST_F(InputModule, Win32ApiKeyFunctionsSeeTheScriptedKeys) {
  std::vector<ScriptedKeyEvent> events;
  std::string error;
  // The script presses F12 on frame 1, then on frame 2 releases F12 and presses Shift.
  ASSERT_TRUE(ParseInputScript("1 down F12\n2 up F12\n2 down Shift\n", "t", &events, &error));
  Hold('Q');  // a real key held before the list starts is let go
  StartInputEvents(events);
  Eval("$gaks = Win32API.new('user32', 'GetAsyncKeyState', 'i', 'i')");
  AdvanceFrame();
  // 0x7B is F12, 0x10 Shift and 0x51 Q; bit 0x8000 of GetAsyncKeyState is the down bit. Q answers
  // up because starting the event list let go of the real key.
  EXPECT_EQ(Eval("[$gaks.call(0x7B) & 0x8000 != 0, $gaks.call(0x10) & 0x8000 != 0, "
                 "$gaks.call(0x51) & 0x8000 != 0]"),
            "[true, false, false]");
  AdvanceFrame();
  EXPECT_EQ(Eval("[$gaks.call(0x7B) & 0x8000 != 0, $gaks.call(0x10) & 0x8000 != 0]"),
            "[false, true]");
  // GetKeyboardState fills the 256-byte string, with bit 0x80 marking a key as down. The scripted
  // Shift shows up as left Shift (0xA0), and F12 is up by frame 2.
  EXPECT_EQ(Eval("s = \"\\0\" * 256; Win32API.new('user32', 'GetKeyboardState', 'p', 'i').call(s);"
                 "[s[0xA0].ord & 0x80, s[0x7B].ord & 0x80]"),
            "[128, 0]");
}

}  // namespace
}  // namespace marl::input
