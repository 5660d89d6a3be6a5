// The joystick as the settings dialog reads it: directions through the
// game's thresholds, buttons through the assignment, and the game's own
// state left alone.
#include <gtest/gtest.h>

#include "input/kv_input.h"
#include "input_test_util.h"

namespace marl::input {
namespace {

using testing::FakeJoystick;
using testing::KeyStateTest;

TEST_F(KeyStateTest, ReadPadUsesThresholdsAndAssignmentButLeavesTheGameState) {
  auto s = std::make_shared<FakeJoystick::Shared>();
  CKvInput in(std::make_unique<FakeJoystick>(s));
  ButtonAssign assign = DefaultButtonAssign();
  assign[1] = kButtonC;  // joystick button 2 is C
  ASSERT_TRUE(in.SetAssign(assign));
  s->position = {0, 65535, (1u << 1) | (1u << 8)};  // left and down, buttons 2 and 9 (9 is "-")
  PadState pad = in.ReadPad();
  EXPECT_TRUE(pad.left);
  EXPECT_TRUE(pad.down);
  EXPECT_FALSE(pad.right);
  EXPECT_FALSE(pad.up);
  EXPECT_TRUE(pad.buttons[kButtonC]);
  EXPECT_FALSE(pad.buttons[kButtonB]);
  EXPECT_FALSE(pad.buttons[kButtonNone]);
  EXPECT_FALSE(in.Pressed(kButtonC)) << "reading the pad is not a frame of the game";
  EXPECT_EQ(in.Dir8(), 0);

  s->position_ok = false;
  pad = in.ReadPad();
  EXPECT_FALSE(pad.left) << "a failed reading is all released";
  EXPECT_FALSE(pad.buttons[kButtonC]);
}

TEST_F(KeyStateTest, ReadPadWithoutJoystickIsReleased) {
  CKvInput in(nullptr);
  PadState pad = in.ReadPad();
  EXPECT_FALSE(pad.left || pad.right || pad.up || pad.down);
  for (uint8_t b : pad.buttons) EXPECT_EQ(b, 0);
}

}  // namespace
}  // namespace marl::input
