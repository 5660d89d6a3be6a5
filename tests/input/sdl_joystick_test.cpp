// The SDL joystick reader against SDL's virtual joysticks: the button order
// of game controllers (face buttons first), raw joysticks read as they are,
// axis values moved to 0..65535, and directional pads folded into the axes.
//
// Runs only when the machine has no joystick of its own, so that the virtual
// one is the first device.
#include <SDL.h>

#include <gtest/gtest.h>

#include <memory>

#include "input/kv_input.h"
#include "platform/window.h"

namespace marl::input {
namespace {

// Each test first calls Attach to plug in one virtual device and open it twice: once through
// OpenFirstJoystick as the reader under test (device_), and once as a raw SDL handle (handle_)
// that only drives the device's inputs.
class SdlJoystickTest : public ::testing::Test {
 protected:
  // Devices are enabled before the subsystem starts so the reader really opens them. The test is
  // skipped if any joystick is already present, because Attach requires the virtual device to be
  // at index 0.
  void SetUp() override {
    // Devices are never opened headless; these tests need them opened.
    platform::SetHeadless(false);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    if (SDL_NumJoysticks() != 0) GTEST_SKIP() << "a real joystick is attached";
  }
  // Teardown runs in reverse order of setup: the reader lets go first, then the raw handle closes,
  // then the device is detached. Headless mode is switched back on for the tests that follow.
  void TearDown() override {
    device_.reset();
    if (handle_) SDL_JoystickClose(handle_);
    if (index_ >= 0) SDL_JoystickDetachVirtual(index_);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    platform::SetHeadless(true);
  }

  // With controller set, SDL is given every standard axis and button, so it recognises the device
  // as a game controller. Otherwise the device is a bare joystick with 2 axes, 12 buttons and one
  // hat.
  void Attach(bool controller) {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    if (controller) {
      desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
      desc.naxes = SDL_CONTROLLER_AXIS_MAX;
      desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
      // (1u << N) - 1 sets the low N bits, one for each button index from 0 to N-1.
      desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
      desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
      desc.name = "Marl test controller";
    } else {
      desc.type = SDL_JOYSTICK_TYPE_UNKNOWN;
      desc.naxes = 2;
      desc.nbuttons = 12;
      desc.nhats = 1;
      desc.name = "Marl test joystick";
    }
    index_ = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_EQ(index_, 0) << SDL_GetError();
    // This confirms SDL sorted the device as intended, so the test exercises the reading path it
    // names.
    ASSERT_EQ(SDL_IsGameController(0) == SDL_TRUE, controller);
    device_ = OpenFirstJoystick();
    ASSERT_NE(device_, nullptr);
    handle_ = SDL_JoystickOpen(0);
    ASSERT_NE(handle_, nullptr);
  }

  // A failed read is recorded as a test failure, but the caller still gets p as it was
  // constructed.
  JoystickPosition Read() {
    JoystickPosition p;
    EXPECT_TRUE(device_->GetPosition(&p));
    return p;
  }

  // A value of -1 means TearDown has no virtual device to detach.
  int index_ = -1;
  SDL_Joystick* handle_ = nullptr;
  std::unique_ptr<JoystickDevice> device_;
};

// The expected order is A, B, X, Y on bits 0-3, the shoulders on 4-5, Back on 6, Start on 7 and
// the stick clicks on 8-9. Guide sets no bit. Each button is released before the next one is
// pressed, so the mask shows only one button.
TEST_F(SdlJoystickTest, ControllerButtonsInTheStandardOrder) {
  Attach(true);
  JoystickCaps caps;
  ASSERT_TRUE(device_->GetCaps(&caps));
  EXPECT_EQ(caps.x_min, 0u);
  EXPECT_EQ(caps.x_max, 65535u);
  struct Case {
    SDL_GameControllerButton button;
    uint32_t mask;
  };
  for (Case c : {Case{SDL_CONTROLLER_BUTTON_A, 1u << 0}, Case{SDL_CONTROLLER_BUTTON_B, 1u << 1},
                 Case{SDL_CONTROLLER_BUTTON_X, 1u << 2}, Case{SDL_CONTROLLER_BUTTON_Y, 1u << 3},
                 Case{SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 1u << 4},
                 Case{SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 1u << 5},
                 Case{SDL_CONTROLLER_BUTTON_BACK, 1u << 6},
                 Case{SDL_CONTROLLER_BUTTON_START, 1u << 7},
                 Case{SDL_CONTROLLER_BUTTON_LEFTSTICK, 1u << 8},
                 Case{SDL_CONTROLLER_BUTTON_RIGHTSTICK, 1u << 9},
                 Case{SDL_CONTROLLER_BUTTON_GUIDE, 0}}) {
    SDL_JoystickSetVirtualButton(handle_, c.button, 1);
    EXPECT_EQ(Read().buttons, c.mask) << "controller button " << c.button;
    SDL_JoystickSetVirtualButton(handle_, c.button, 0);
  }
}

TEST_F(SdlJoystickTest, ControllerStickAndDPad) {
  Attach(true);
  struct Case {
    Sint16 x, y;
    SDL_GameControllerButton pad;  // pressed, or INVALID
    uint32_t want_x, want_y;
  };
  // Stick values read as the raw value plus 32768: 0 gives 32768, -32768 gives 0 and 32767 gives
  // 65535. A held D-pad direction drives its axis to 0 or 65535 and sets no button bit.
  for (Case c : {Case{0, 0, SDL_CONTROLLER_BUTTON_INVALID, 32768, 32768},
                 Case{-32768, 32767, SDL_CONTROLLER_BUTTON_INVALID, 0, 65535},
                 Case{0, 0, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0, 32768},
                 Case{0, 0, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 65535, 32768},
                 Case{0, 0, SDL_CONTROLLER_BUTTON_DPAD_UP, 32768, 0},
                 Case{0, 0, SDL_CONTROLLER_BUTTON_DPAD_DOWN, 32768, 65535},
                 // The pad wins over the stick on its axis.
                 Case{32767, 0, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0, 32768}}) {
    SDL_JoystickSetVirtualAxis(handle_, SDL_CONTROLLER_AXIS_LEFTX, c.x);
    SDL_JoystickSetVirtualAxis(handle_, SDL_CONTROLLER_AXIS_LEFTY, c.y);
    if (c.pad != SDL_CONTROLLER_BUTTON_INVALID) SDL_JoystickSetVirtualButton(handle_, c.pad, 1);
    JoystickPosition p = Read();
    EXPECT_EQ(p.x, c.want_x) << c.x << "," << c.y << " pad " << c.pad;
    EXPECT_EQ(p.y, c.want_y) << c.x << "," << c.y << " pad " << c.pad;
    EXPECT_EQ(p.buttons, 0u);
    // The pad is released so the next case starts centred.
    if (c.pad != SDL_CONTROLLER_BUTTON_INVALID) SDL_JoystickSetVirtualButton(handle_, c.pad, 0);
  }
}

TEST_F(SdlJoystickTest, RawJoystickAxesButtonsAndHat) {
  Attach(false);
  // Axis 1 at 100 reads as 32868 (100 + 32768), the same offset the controller axes use.
  SDL_JoystickSetVirtualAxis(handle_, 0, -32768);
  SDL_JoystickSetVirtualAxis(handle_, 1, 100);
  SDL_JoystickSetVirtualButton(handle_, 0, 1);
  SDL_JoystickSetVirtualButton(handle_, 9, 1);
  SDL_JoystickSetVirtualButton(handle_, 10, 1);  // button 11: not read
  JoystickPosition p = Read();
  EXPECT_EQ(p.x, 0u);
  EXPECT_EQ(p.y, 32868u);
  EXPECT_EQ(p.buttons, (1u << 0) | (1u << 9));
  // The hat overrides both axes, so x reads 65535 even though axis 0 is still at -32768.
  SDL_JoystickSetVirtualHat(handle_, 0, SDL_HAT_RIGHTDOWN);
  p = Read();
  EXPECT_EQ(p.x, 65535u);
  EXPECT_EQ(p.y, 65535u);
}

TEST_F(SdlJoystickTest, TheInputObjectSeesTheController) {
  Attach(true);
  // The input object opens its own copy alongside device_, so the raw handle's changes reach both.
  CKvInput in;  // opens the first joystick itself
  ASSERT_TRUE(in.joystick_present());
  SDL_JoystickSetVirtualButton(handle_, SDL_CONTROLLER_BUTTON_Y, 1);  // button 4: X
  // Full right reads 65535 on x, which the input object reports as direction 6.
  SDL_JoystickSetVirtualAxis(handle_, SDL_CONTROLLER_AXIS_LEFTX, 32767);
  in.Update();
  EXPECT_TRUE(in.Pressed(kButtonX));
  EXPECT_EQ(in.Dir8(), 6);
}

TEST_F(SdlJoystickTest, DetachedControllerFailsTheReading) {
  Attach(true);
  // The device is removed under the open reader, and index_ is cleared so TearDown does not detach
  // it a second time.
  SDL_JoystickDetachVirtual(index_);
  index_ = -1;
  JoystickPosition p;
  EXPECT_FALSE(device_->GetPosition(&p));
}

}  // namespace
}  // namespace marl::input
