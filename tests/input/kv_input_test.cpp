// The input object on its own: which keys and joystick readings set which
// logical buttons, press / trigger / repeat over sequences of frames, the
// four- and eight-way directions, clearing and the extra frame step.
#include <set>
#include <string>
#include <vector>

#include "input_test_util.h"

namespace marl::input {
namespace {

using testing::FakeJoystick;
using testing::KeyStateTest;
using testing::Marks;
using testing::Repeat;
namespace pf = marl::platform;

// Letter virtual-key codes equal the uppercase ASCII codes, so character literals serve as the key
// numbers.
constexpr int kVkZ = 'Z', kVkX = 'X', kVkC = 'C', kVkV = 'V', kVkB = 'B', kVkA = 'A', kVkS = 'S',
              kVkD = 'D', kVkQ = 'Q', kVkW = 'W';

// Five numbers below and above the button range are probed as well, so an out-of-range number that
// answers true also lands in the set and fails the comparison.
std::set<int> PressedSet(const CKvInput& in) {
  std::set<int> s;
  for (int b = -5; b < kButtonCount + 5; ++b)
    if (in.Pressed(b)) s.insert(b);
  return s;
}

// The sets are compared as text so that a failure prints both lists of buttons readably.
std::string ButtonsText(const std::set<int>& s) {
  std::string t = "{";
  for (int b : s) t += std::to_string(b) + " ";
  return t + "}";
}

// --- Which keys set which buttons ------------------------------------------

struct KeyCase {
  std::vector<int> keys;
  std::set<int> buttons;
};

class KeyMapping : public KeyStateTest, public ::testing::WithParamInterface<KeyCase> {};

// Each case holds its keys, runs one update and expects exactly these buttons; an extra button
// fails the case just as a missing one does.
TEST_P(KeyMapping, HeldKeysSetExactlyTheseButtons) {
  CKvInput in(nullptr);
  for (int vk : GetParam().keys) Hold(vk);
  in.Update();
  EXPECT_EQ(ButtonsText(PressedSet(in)), ButtonsText(GetParam().buttons));
}

// Either Shift sets both A and SHIFT. V, B, Tab, digits and F-keys outside F5..F9 set nothing by
// default. Page Up and Page Down set L and R.
INSTANTIATE_TEST_SUITE_P(
    DefaultAssignment, KeyMapping,
    ::testing::Values(
        KeyCase{{pf::kVkLeft}, {kButtonLeft}}, KeyCase{{pf::kVkNumpad0 + 4}, {kButtonLeft}},
        KeyCase{{pf::kVkUp}, {kButtonUp}}, KeyCase{{pf::kVkNumpad0 + 8}, {kButtonUp}},
        KeyCase{{pf::kVkRight}, {kButtonRight}}, KeyCase{{pf::kVkNumpad0 + 6}, {kButtonRight}},
        KeyCase{{pf::kVkDown}, {kButtonDown}}, KeyCase{{pf::kVkNumpad0 + 2}, {kButtonDown}},
        KeyCase{{pf::kVkSpace}, {kButtonC}}, KeyCase{{pf::kVkReturn}, {kButtonC}},
        KeyCase{{pf::kVkEscape}, {kButtonB}}, KeyCase{{pf::kVkNumpad0}, {kButtonB}},
        KeyCase{{pf::kVkInsert}, {kButtonB}},
        KeyCase{{pf::kVkLShift}, {kButtonA, kButtonShift}},
        KeyCase{{pf::kVkRShift}, {kButtonA, kButtonShift}},
        KeyCase{{kVkZ}, {kButtonA}}, KeyCase{{kVkX}, {kButtonB}}, KeyCase{{kVkC}, {kButtonC}},
        KeyCase{{kVkV}, {}}, KeyCase{{kVkB}, {}}, KeyCase{{kVkA}, {kButtonX}},
        KeyCase{{kVkS}, {kButtonY}}, KeyCase{{kVkD}, {kButtonZ}}, KeyCase{{kVkQ}, {kButtonL}},
        KeyCase{{kVkW}, {kButtonR}}, KeyCase{{pf::kVkPrior}, {kButtonL}},
        KeyCase{{pf::kVkNext}, {kButtonR}}, KeyCase{{pf::kVkLControl}, {kButtonCtrl}},
        KeyCase{{pf::kVkRControl}, {kButtonCtrl}}, KeyCase{{pf::kVkLMenu}, {kButtonAlt}},
        KeyCase{{pf::kVkRMenu}, {kButtonAlt}}, KeyCase{{pf::kVkF5}, {kButtonF5}},
        KeyCase{{pf::kVkF5 + 1}, {kButtonF6}}, KeyCase{{pf::kVkF5 + 2}, {kButtonF7}},
        KeyCase{{pf::kVkF5 + 3}, {kButtonF8}}, KeyCase{{pf::kVkF9}, {kButtonF9}},
        KeyCase{{pf::kVkF12}, {}}, KeyCase{{pf::kVkF1}, {}}, KeyCase{{pf::kVkTab}, {}},
        KeyCase{{'1'}, {}}, KeyCase{{'E'}, {}},
        // Several sources on one button combine; Alt keeps Space and Enter
        // for the window but no other key.
        KeyCase{{kVkZ, pf::kVkLShift}, {kButtonA, kButtonShift}},
        KeyCase{{pf::kVkLMenu, pf::kVkSpace}, {kButtonAlt}},
        KeyCase{{pf::kVkRMenu, pf::kVkSpace}, {kButtonAlt}},
        KeyCase{{pf::kVkLMenu, pf::kVkReturn}, {kButtonAlt}},
        KeyCase{{pf::kVkRMenu, pf::kVkReturn}, {kButtonAlt}},
        KeyCase{{pf::kVkLMenu, pf::kVkEscape}, {kButtonAlt, kButtonB}},
        KeyCase{{pf::kVkLMenu, pf::kVkInsert}, {kButtonAlt, kButtonB}},
        KeyCase{{pf::kVkLMenu, kVkZ}, {kButtonAlt, kButtonA}},
        KeyCase{{pf::kVkLMenu, pf::kVkLeft}, {kButtonAlt, kButtonLeft}},
        KeyCase{{pf::kVkLControl, pf::kVkSpace}, {kButtonCtrl, kButtonC}}));

// --- Assignment --------------------------------------------------------------

TEST(ButtonAssignTable, DefaultsAreTheFactoryLayout) {
  // Bytes 0..9 belong to joystick buttons 1..10, and bytes 10..24 to keyboard keys in this order:
  // Space, Enter, Esc, Numpad0/Insert, Shift, Z, X, C, V, B, A, S, D, Q, W. A value of 0 means
  // unassigned.
  const ButtonAssign expected = {11, 12, 13, 14, 15, 16, 17, 18, 0,  0,  13, 13, 12,
                                 12, 11, 11, 12, 13, 0,  0,  14, 15, 16, 17, 18};
  EXPECT_EQ(DefaultButtonAssign(), expected);
  CKvInput in(nullptr);
  EXPECT_EQ(in.GetAssign(), expected);
}

// Every byte starts at 7, a value no default byte holds, so any byte a reset rewrites shows up.
// The joystick reset must touch only bytes 0..9, and the keyboard reset only bytes 10..24.
TEST(ButtonAssignTable, EachResetWritesOnlyItsOwnGroup) {
  ButtonAssign all7;
  all7.fill(7);
  ButtonAssign joy = all7;
  ResetJoystickAssign(&joy);
  ButtonAssign keys = all7;
  ResetKeyboardAssign(&keys);
  for (int i = 0; i < kAssignSize; ++i) {
    bool joystick_byte = i < 10;
    EXPECT_EQ(joy[i], joystick_byte ? DefaultButtonAssign()[i] : 7) << "byte " << i;
    EXPECT_EQ(keys[i], joystick_byte ? 7 : DefaultButtonAssign()[i]) << "byte " << i;
  }
}

// A table full of 29s, the highest slot, is accepted. A single byte of 30 makes SetAssign return
// false and leaves the previous table untouched.
TEST(ButtonAssignTable, SetAssignRefusesBytesOutsideTheSlots) {
  CKvInput in(nullptr);
  ButtonAssign a;
  a.fill(29);
  EXPECT_TRUE(in.SetAssign(a));
  EXPECT_EQ(in.GetAssign(), a);
  ButtonAssign bad = DefaultButtonAssign();
  bad[24] = 30;
  EXPECT_FALSE(in.SetAssign(bad));
  EXPECT_EQ(in.GetAssign(), a);
}

struct AssignCase {
  const char* name;
  int byte;
  uint8_t value;
  std::vector<int> keys;
  std::set<int> buttons;
};

class CustomAssignment : public KeyStateTest, public ::testing::WithParamInterface<AssignCase> {};

// Only one byte is changed from the defaults, so each case checks a single key against its new
// target.
TEST_P(CustomAssignment, KeySetsTheAssignedButton) {
  const AssignCase& c = GetParam();
  CKvInput in(nullptr);
  ButtonAssign a = in.GetAssign();
  a[c.byte] = c.value;
  in.SetAssign(a);
  for (int vk : c.keys) Hold(vk);
  in.Update();
  EXPECT_EQ(ButtonsText(PressedSet(in)), ButtonsText(c.buttons));
}

// Byte 14 set to 0 removes only A from Shift; SHIFT itself stays pressed, since the assignment
// does not write it. Any value from 1 to 29 works as a target, even one the settings dialog does
// not offer.
INSTANTIATE_TEST_SUITE_P(
    Bytes, CustomAssignment,
    ::testing::Values(AssignCase{"ZUnassigned", 15, 0, {kVkZ}, {}},
                      AssignCase{"ShiftUnassigned", 14, 0, {pf::kVkLShift}, {kButtonShift}},
                      AssignCase{"SpaceToR", 10, kButtonR, {pf::kVkSpace}, {kButtonR}},
                      AssignCase{"EnterToL", 11, kButtonL, {pf::kVkReturn}, {kButtonL}},
                      AssignCase{"EscToY", 12, kButtonY, {pf::kVkEscape}, {kButtonY}},
                      AssignCase{"Numpad0ToZ", 13, kButtonZ, {pf::kVkNumpad0}, {kButtonZ}},
                      AssignCase{"InsertToZ", 13, kButtonZ, {pf::kVkInsert}, {kButtonZ}},
                      AssignCase{"VToA", 18, kButtonA, {kVkV}, {kButtonA}},
                      AssignCase{"BToY", 19, kButtonY, {kVkB}, {kButtonY}},
                      AssignCase{"WToX", 24, kButtonX, {kVkW}, {kButtonX}},
                      // A byte outside the dialog's choices still names its slot.
                      AssignCase{"ZToSlot5", 15, 5, {kVkZ}, {5}},
                      // Page Up and Down ignore the assignment.
                      AssignCase{"QUnassignedPageUpStillL", 23, 0, {kVkQ, pf::kVkPrior},
                                 {kButtonL}}),
    [](const auto& info) { return std::string(info.param.name); });

struct StoredCase {
  const char* name;
  std::vector<uint8_t> stored;
  bool accepted;
  std::vector<std::pair<int, uint8_t>> changed;  // bytes that differ from the defaults after
};

class StoredAssign : public ::testing::TestWithParam<StoredCase> {};

// ApplyStoredAssign overwrites only as many leading bytes as it is given, and its result tells
// whether the data was taken. Empty data is accepted and changes nothing. More than 25 bytes, or
// any byte above 29, is refused without changing any byte.
TEST_P(StoredAssign, ReplacesLeadingBytesOrKeepsTheTable) {
  const StoredCase& c = GetParam();
  CKvInput in(nullptr);
  EXPECT_EQ(in.ApplyStoredAssign(c.stored.data(), c.stored.size()), c.accepted);
  ButtonAssign expected = DefaultButtonAssign();
  for (auto [i, v] : c.changed) expected[i] = v;
  EXPECT_EQ(in.GetAssign(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Values, StoredAssign,
    ::testing::Values(
        StoredCase{"Empty", {}, true, {}},
        StoredCase{"ThreeBytes", {18, 0, 29}, true, {{0, 18}, {1, 0}, {2, 29}}},
        StoredCase{"AllZero", std::vector<uint8_t>(25, 0), true,
                   {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {10, 0},
                    {11, 0}, {12, 0}, {13, 0}, {14, 0}, {15, 0}, {16, 0}, {17, 0}, {20, 0},
                    {21, 0}, {22, 0}, {23, 0}, {24, 0}}},
        StoredCase{"LastByteOnly", [] { auto v = std::vector<uint8_t>(DefaultButtonAssign().begin(),
                                                                      DefaultButtonAssign().end());
                                        // This is a copy of the defaults with only byte 24 (W)
                                        // moved to A (11).
                                        v[24] = 11; return v; }(),
                   true, {{24, 11}}},
        StoredCase{"ByteThirty", {11, 12, 13, 30}, false, {}},
        StoredCase{"Byte255AtEnd", [] { std::vector<uint8_t> v(25, 0); v[24] = 255; return v; }(),
                   false, {}},
        StoredCase{"TooLong", std::vector<uint8_t>(26, 0), false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Press, trigger and repeat over frames ---------------------------------

struct TimingCase {
  const char* name;
  std::vector<std::pair<int, std::string>> keys;  // key and its held timeline
  int button;
  std::string press, trigger, repeat;
};

class Timing : public KeyStateTest, public ::testing::WithParamInterface<TimingCase> {};

// Every frame sets each key from its timeline character, one character per frame. Frames past the
// end of a timeline count as the key being up.
TEST_P(Timing, FrameByFrame) {
  const TimingCase& c = GetParam();
  CKvInput in(nullptr);
  std::string press, trigger, repeat;
  for (size_t f = 0; f < c.press.size(); ++f) {
    for (const auto& [vk, timeline] : c.keys) Hold(vk, f < timeline.size() && timeline[f] == '1');
    in.Update();
    press += in.Pressed(c.button) ? '1' : '0';
    trigger += in.Triggered(c.button) ? '1' : '0';
    repeat += in.Repeated(c.button) ? '1' : '0';
  }
  EXPECT_EQ(press, c.press);
  EXPECT_EQ(trigger, c.trigger);
  EXPECT_EQ(repeat, c.repeat);
}

// A held button triggers on frame 1 and repeats on 1, 16, 20, 24 and so on. Release and press
// again on frame 17 starts over: a trigger on 17 and a first repeat at 17 + 15 = 32.
INSTANTIATE_TEST_SUITE_P(
    Cases, Timing,
    ::testing::Values(
        TimingCase{"HeldForty", {{kVkZ, Repeat('1', 40)}}, kButtonA, Repeat('1', 40),
                   Marks(40, {1}), Marks(40, {1, 16, 20, 24, 28, 32, 36, 40})},
        TimingCase{"ReleasedAndPressedAgain", {{kVkZ, "1110111"}}, kButtonA, "1110111",
                   "1000100", "1000100"},
        TimingCase{"ReleasedJustBeforeTheFirstRepeat",
                   {{kVkZ, Repeat('1', 15) + "0" + Repeat('1', 16)}}, kButtonA,
                   Repeat('1', 15) + "0" + Repeat('1', 16), Marks(32, {1, 17}),
                   Marks(32, {1, 17, 32})},
        TimingCase{"NotHeld", {{kVkZ, "0000"}}, kButtonA, "0000", "0000", "0000"},
        // Two buttons in one frame: both trigger, the higher-numbered repeats.
        TimingCase{"SameFrameLowerButton", {{kVkZ, Repeat('1', 20)}, {kVkX, Repeat('1', 20)}},
                   kButtonA, Repeat('1', 20), Marks(20, {1}), Repeat('0', 20)},
        TimingCase{"SameFrameHigherButton", {{kVkZ, Repeat('1', 20)}, {kVkX, Repeat('1', 20)}},
                   kButtonB, Repeat('1', 20), Marks(20, {1}), Marks(20, {1, 16, 20})},
        // A new press takes the repeat over from a held button for good.
        TimingCase{"TakenOverByNewPress",
                   {{kVkX, Repeat('1', 24)}, {kVkZ, "0000" + Repeat('1', 20)}}, kButtonB,
                   Repeat('1', 24), Marks(24, {1}), Marks(24, {1})},
        TimingCase{"NewPressRepeatsFromItsOwnStart",
                   {{kVkX, Repeat('1', 24)}, {kVkZ, "0000" + Repeat('1', 20)}}, kButtonA,
                   "0000" + Repeat('1', 20), Marks(24, {5}), Marks(24, {5, 20, 24})},
        // Releasing the repeat button does not hand the repeat back.
        TimingCase{"NoResumeAfterRelease",
                   {{kVkZ, Repeat('1', 30)}, {kVkX, "00111" + Repeat('0', 25)}}, kButtonA,
                   Repeat('1', 30), Marks(30, {1}), Marks(30, {1})},
        // Two keys on one button are one button: pressing the second while
        // the first is held is no new press.
        TimingCase{"SecondKeyOnSameButton",
                   {{kVkC, Repeat('1', 20)}, {pf::kVkSpace, "00011" + Repeat('0', 15)}},
                   kButtonC, Repeat('1', 20), Marks(20, {1}), Marks(20, {1, 16, 20})}),
    [](const auto& info) { return std::string(info.param.name); });

// With every byte 0, Z sets slot 0. Slot 0 and any number outside 1..29 must stay false in every
// query, down to the extreme int values, over several frames.
TEST_F(KeyStateTest, ButtonNumbersOutsideTheTableAreNeverSet) {
  CKvInput in(nullptr);
  ButtonAssign a = in.GetAssign();
  a.fill(0);
  in.SetAssign(a);
  Hold(kVkZ);  // sets slot 0 now
  for (int f = 0; f < 3; ++f) {
    in.Update();
    for (int b : {0, -1, 30, 31, -2147483647 - 1, 2147483647}) {
      EXPECT_FALSE(in.Pressed(b)) << b;
      EXPECT_FALSE(in.Triggered(b)) << b;
      EXPECT_FALSE(in.Repeated(b)) << b;
    }
  }
}

// --- Directions ----------------------------------------------------------------

struct DirFrame {
  std::vector<int> keys;
  int dir4, dir8;
};
struct DirCase {
  const char* name;
  std::vector<DirFrame> frames;
};

class Directions : public KeyStateTest, public ::testing::WithParamInterface<DirCase> {};

// All keys are released before each frame, so a frame's list is the complete set of keys held in
// it.
TEST_P(Directions, FrameByFrame) {
  CKvInput in(nullptr);
  int f = 0;
  for (const DirFrame& frame : GetParam().frames) {
    ++f;
    pf::Keys().ReleaseAll();
    for (int vk : frame.keys) Hold(vk);
    in.Update();
    EXPECT_EQ(in.Dir4(), frame.dir4) << "frame " << f;
    EXPECT_EQ(in.Dir8(), frame.dir8) << "frame " << f;
  }
}

// One-letter names keep the direction cases short.
constexpr int L = pf::kVkLeft, U = pf::kVkUp, R = pf::kVkRight, D = pf::kVkDown;

// In dir8 the corners follow the keypad: 7 9 / 1 3. When both axes are held, dir4 picks the axis
// other than the one last held alone. With no axis remembered it picks horizontal: U+R gives 6,
// and R then R+U gives 8. Opposed keys cancel each other on their axis.
INSTANTIATE_TEST_SUITE_P(
    Cases, Directions,
    ::testing::Values(
        DirCase{"Nothing", {{{}, 0, 0}}},
        DirCase{"Single", {{{L}, 4, 4}, {{U}, 8, 8}, {{R}, 6, 6}, {{D}, 2, 2}}},
        DirCase{"Diagonals", {{{U, R}, 6, 9}, {{D, R}, 6, 3}, {{D, L}, 4, 1}, {{U, L}, 4, 7}}},
        DirCase{"LeftAndRightCancel", {{{L, R}, 0, 0}, {{L, R, U}, 8, 8}, {{L, R, D}, 2, 2}}},
        DirCase{"UpAndDownCancel", {{{U, D}, 0, 0}, {{U, D, L}, 4, 4}, {{U, D, R}, 6, 6}}},
        DirCase{"AllFour", {{{L, U, R, D}, 0, 0}}},
        DirCase{"RightThenUp", {{{R}, 6, 6}, {{R, U}, 8, 9}, {{R}, 6, 6}}},
        DirCase{"UpThenRight", {{{U}, 8, 8}, {{U, R}, 6, 9}, {{U}, 8, 8}}},
        DirCase{"DownThenLeftThenDownAlone", {{{D}, 2, 2}, {{D, L}, 4, 1}, {{D}, 2, 2}}},
        // The last axis held alone is remembered across frames without direction.
        DirCase{"AxisRememberedOverAPause", {{{L}, 4, 4}, {{}, 0, 0}, {{U, L}, 8, 7}}},
        DirCase{"AxisRememberedOverAPauseVertical", {{{D}, 2, 2}, {{}, 0, 0}, {{D, R}, 6, 3}}},
        // Diagonal frames do not change the remembered axis.
        DirCase{"DiagonalKeepsTheAxis", {{{R}, 6, 6}, {{R, U}, 8, 9}, {{L, U}, 8, 7}}},
        // Cancelled pairs count as no direction on that axis.
        DirCase{"CancelledPairSetsTheOtherAxis", {{{L, R, U}, 8, 8}, {{U, L}, 4, 7}}},
        DirCase{"KeypadKeys",
                {{{pf::kVkNumpad0 + 6}, 6, 6}, {{pf::kVkNumpad0 + 6, pf::kVkNumpad0 + 2}, 2, 3}}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Clear and the extra frame step -------------------------------------------

TEST_F(KeyStateTest, ClearForgetsTheStateButKeepsTheAssignment) {
  // Byte 15 sends Z to R. After two updates R is held but no longer new, which makes the effect of
  // Clear visible.
  CKvInput in(nullptr);
  ButtonAssign a = in.GetAssign();
  a[15] = kButtonR;  // Z
  in.SetAssign(a);
  Hold(kVkZ);
  Hold(pf::kVkLeft);
  in.Update();
  in.Update();
  ASSERT_TRUE(in.Pressed(kButtonR));
  ASSERT_FALSE(in.Triggered(kButtonR));
  in.Clear();
  EXPECT_FALSE(in.Pressed(kButtonR));
  EXPECT_FALSE(in.Repeated(kButtonR));
  EXPECT_EQ(in.Dir4(), 0);
  EXPECT_EQ(in.Dir8(), 0);
  EXPECT_EQ(in.GetAssign(), a);
  // After reactivation a key still held counts as a new press and repeats
  // from its first frame again.
  in.Update();
  // After Clear the still-held Z and Left count as new presses, triggering and repeating at once.
  EXPECT_TRUE(in.Triggered(kButtonR));
  EXPECT_TRUE(in.Repeated(kButtonR));
  EXPECT_TRUE(in.Triggered(kButtonLeft));
}

// Left held alone would remember the horizontal axis, making a later Up+Left give 8. Clear forgets
// it, so the diagonal falls back to horizontal (4).
TEST_F(KeyStateTest, ClearResetsTheRememberedAxis) {
  CKvInput in(nullptr);
  Hold(pf::kVkLeft);
  in.Update();  // horizontal remembered
  in.Clear();
  Hold(pf::kVkUp);
  in.Update();  // both from the start: horizontal wins again
  EXPECT_EQ(in.Dir4(), 4);
}

struct StepCase {
  const char* name;
  // Per entry: 'd' key down, 'u' key up, 's' host frame step, 'U' the
  // script's update followed by a check of trigger? against the next char.
  std::string steps;
};

class ExtraFrameStep : public KeyStateTest, public ::testing::WithParamInterface<StepCase> {};

// Each 'U' reads the next character as the expected trigger? answer and skips it. In
// "U0dsU0U0uU0dU1" the step swallows C's new press, two updates see C held but not new, and the
// final update after release and press triggers.
TEST_P(ExtraFrameStep, TriggerSeenByTheScript) {
  CKvInput in(nullptr);
  const std::string& s = GetParam().steps;
  int checks = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    switch (s[i]) {
      case 'd': Hold(kVkC); break;
      case 'u': Hold(kVkC, false); break;
      case 's': in.FrameStep(); break;
      case 'U':
        in.Update();
        ++checks;
        EXPECT_EQ(in.Triggered(kButtonC), s[++i] == '1') << "update " << checks;
        break;
    }
  }
  // This guards against a case string that happens to contain no update at all.
  EXPECT_GT(checks, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExtraFrameStep,
    ::testing::Values(
        // The key that closed a message box is still held: no new press.
        StepCase{"KeyHeldOverTheBox", "U0dsU0U0uU0dU1"},
        // Without the extra step the same key would count.
        StepCase{"WithoutTheStep", "U0dU1U0"},
        // Pressed and released while the box was open: nothing at all.
        StepCase{"PressedAndReleasedDuringTheBox", "U0dsuU0"},
        // Released during the box, pressed again afterwards: a new press.
        StepCase{"ReleasedDuringTheBox", "dU1sU0usdU1"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Joystick ------------------------------------------------------------------

struct AxisCase {
  const char* name;
  JoystickCaps caps;
  uint32_t x, y;
  std::set<int> buttons;
};

class JoystickAxes : public KeyStateTest, public ::testing::WithParamInterface<AxisCase> {};

TEST_P(JoystickAxes, OneThirdThresholds) {
  auto s = std::make_shared<FakeJoystick::Shared>();
  s->caps = GetParam().caps;
  CKvInput in(std::make_unique<FakeJoystick>(s));
  ASSERT_TRUE(in.joystick_present());
  s->position.x = GetParam().x;
  s->position.y = GetParam().y;
  in.Update();
  EXPECT_EQ(ButtonsText(PressedSet(in)), ButtonsText(GetParam().buttons));
}

constexpr JoystickCaps kFull{0, 65535, 0, 65535};
constexpr JoystickCaps kSmall{100, 400, 1000, 1300};  // low 200/1100, high 300/1200

INSTANTIATE_TEST_SUITE_P(
    Cases, JoystickAxes,
    ::testing::Values(
        AxisCase{"Centre", kFull, 32767, 32767, {}},
        AxisCase{"XMin", kFull, 0, 32767, {kButtonLeft}},
        AxisCase{"XJustBelowLow", kFull, 21844, 32767, {kButtonLeft}},
        AxisCase{"XAtLow", kFull, 21845, 32767, {}},
        AxisCase{"XAtHigh", kFull, 43690, 32767, {}},
        AxisCase{"XJustAboveHigh", kFull, 43691, 32767, {kButtonRight}},
        AxisCase{"YJustBelowLow", kFull, 32767, 21844, {kButtonUp}},
        AxisCase{"YAtLow", kFull, 32767, 21845, {}},
        AxisCase{"YAtHigh", kFull, 32767, 43690, {}},
        AxisCase{"YMax", kFull, 32767, 65535, {kButtonDown}},
        AxisCase{"Corner", kFull, 65535, 0, {kButtonRight, kButtonUp}},
        AxisCase{"OffsetRangeLow", kSmall, 199, 1099, {kButtonLeft, kButtonUp}},
        AxisCase{"OffsetRangeAtThresholds", kSmall, 200, 1200, {}},
        AxisCase{"OffsetRangeHigh", kSmall, 301, 1201, {kButtonRight, kButtonDown}},
        // The thresholds are computed in wrapping unsigned arithmetic:
        // (0 + 2 * 0xFFFFFFFF) / 3 wraps to 0x55555554, below the low one.
        AxisCase{"WrappingHigh", {0, 0xFFFFFFFFu, 0, 65535}, 0x55555555u, 32767, {kButtonRight}},
        AxisCase{"WrappingLow", {0, 0xFFFFFFFFu, 0, 65535}, 0x55555554u, 32767, {kButtonLeft}}),
    [](const auto& info) { return std::string(info.param.name); });

struct JoyButtonCase {
  const char* name;
  uint32_t mask;
  std::set<int> buttons;
};

class JoystickButtons : public KeyStateTest, public ::testing::WithParamInterface<JoyButtonCase> {};

// Bits 0..9 of the mask are joystick buttons 1..10 and go through bytes 0..9. Byte 8 is set to F5
// so that button 9 has an effect; button 10's byte stays 0, and bits from 10 up are not read.
TEST_P(JoystickButtons, BitsThroughTheAssignment) {
  auto s = std::make_shared<FakeJoystick::Shared>();
  CKvInput in(std::make_unique<FakeJoystick>(s));
  ButtonAssign a = in.GetAssign();
  a[8] = kButtonF5;  // button 9
  in.SetAssign(a);
  s->position.buttons = GetParam().mask;
  in.Update();
  EXPECT_EQ(ButtonsText(PressedSet(in)), ButtonsText(GetParam().buttons));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JoystickButtons,
    ::testing::Values(JoyButtonCase{"Button1", 1u << 0, {kButtonA}},
                      JoyButtonCase{"Button2", 1u << 1, {kButtonB}},
                      JoyButtonCase{"Button4", 1u << 3, {kButtonX}},
                      JoyButtonCase{"Button8", 1u << 7, {kButtonR}},
                      JoyButtonCase{"Button9Assigned", 1u << 8, {kButtonF5}},
                      JoyButtonCase{"Button10Unassigned", 1u << 9, {}},
                      JoyButtonCase{"Button11NotRead", 1u << 10, {}},
                      JoyButtonCase{"HighBitsNotRead", 0xFFFFFC00u, {}},
                      JoyButtonCase{"Several", 0x3FFu,
                                    {kButtonA, kButtonB, kButtonC, kButtonX, kButtonY, kButtonZ,
                                     kButtonL, kButtonR, kButtonF5}}),
    [](const auto& info) { return std::string(info.param.name); });

// The joystick and the keyboard both set A and Left in the first frame. In the second only the
// keyboard holds them: A stays pressed without a new trigger, and dir4 is 4. The two sources
// combine before press and trigger are decided.
TEST_F(KeyStateTest, JoystickAndKeyboardCombine) {
  auto s = std::make_shared<FakeJoystick::Shared>();
  CKvInput in(std::make_unique<FakeJoystick>(s));
  s->position.buttons = 1;  // A
  Hold(kVkZ);               // A
  s->position.x = 0;        // LEFT
  Hold(pf::kVkLeft);
  in.Update();
  EXPECT_TRUE(in.Triggered(kButtonA));
  s->position.buttons = 0;
  s->position.x = 32767;
  in.Update();
  EXPECT_TRUE(in.Pressed(kButtonA));
  EXPECT_FALSE(in.Triggered(kButtonA));
  EXPECT_EQ(in.Dir4(), 4);
}

// A joystick counts as present only if both the caps query and a first position query succeed at
// construction. Otherwise Update never queries the device again, whatever it reports later.
TEST_F(KeyStateTest, JoystickPresenceIsDecidedOnceAtConstruction) {
  struct Case {
    const char* name;
    bool caps_ok, first_position_ok;
  };
  for (Case c : {Case{"NoCaps", false, true}, Case{"FirstQueryFails", true, false}}) {
    auto s = std::make_shared<FakeJoystick::Shared>();
    s->caps_ok = c.caps_ok;
    s->position_ok = c.first_position_ok;
    CKvInput in(std::make_unique<FakeJoystick>(s));
    EXPECT_FALSE(in.joystick_present()) << c.name;
    // Working later changes nothing: the device is never asked again.
    s->caps_ok = s->position_ok = true;
    s->position.x = 0;
    s->position.buttons = 1;
    int queries = s->position_queries;
    in.Update();
    EXPECT_EQ(s->position_queries, queries) << c.name;
    EXPECT_FALSE(in.Pressed(kButtonLeft)) << c.name;
    EXPECT_FALSE(in.Pressed(kButtonA)) << c.name;
  }
  CKvInput none(nullptr);
  EXPECT_FALSE(none.joystick_present());
}

// A failed position query drops the joystick for that one frame only, so A is released. When the
// next query succeeds, A counts as a new press.
TEST_F(KeyStateTest, FailedQuerySkipsTheJoystickForOneFrame) {
  auto s = std::make_shared<FakeJoystick::Shared>();
  CKvInput in(std::make_unique<FakeJoystick>(s));
  s->position.buttons = 1;
  in.Update();
  ASSERT_TRUE(in.Pressed(kButtonA));
  s->position_ok = false;
  Hold(pf::kVkDown);  // the keyboard still counts in that frame
  in.Update();
  EXPECT_FALSE(in.Pressed(kButtonA));
  EXPECT_TRUE(in.Pressed(kButtonDown));
  s->position_ok = true;
  in.Update();
  EXPECT_TRUE(in.Triggered(kButtonA));
}

// While keys are scripted the joystick is not read: its Up (y = 0) and button 1 (A) are both
// missing, and only X's B is pressed.
TEST_F(KeyStateTest, JoystickIsIgnoredWhileKeysAreScripted) {
  auto s = std::make_shared<FakeJoystick::Shared>();
  CKvInput in(std::make_unique<FakeJoystick>(s));
  s->position.buttons = 1;
  s->position.y = 0;
  pf::Keys().SetScripted(true);
  Hold(kVkX);
  in.Update();
  EXPECT_EQ(ButtonsText(PressedSet(in)), ButtonsText({kButtonB}));
}

TEST_F(KeyStateTest, NoJoystickIsOpenedHeadless) {
  // The test environment runs headless; the default construction must not
  // find a device there.
  CKvInput in;
  // The default constructor opens the platform joystick if there is one; this expects none in the
  // headless test environment.
  EXPECT_FALSE(in.joystick_present());
}

TEST(CurrentInput, DestroyedObjectIsNoLongerCurrent) {
  {
    CKvInput in(nullptr);
    SetCurrentInput(&in);
    EXPECT_EQ(CurrentInput(), &in);
  }
  // Destroying the object that is current resets the current input to null.
  EXPECT_EQ(CurrentInput(), nullptr);
}

}  // namespace
}  // namespace marl::input
