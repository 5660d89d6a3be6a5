// The game window's message handling, on a headless window and virtual time:
// accelerators, close, activation, refused window-menu commands, the title.
#include <gtest/gtest.h>

#include "graphics/kv_screen.h"
#include "host/game_frame.h"
#include "host/message_texts.h"
#include "platform/clock.h"
#include "platform/key_state.h"
#include "platform/window.h"

namespace marl::host {
namespace {

using platform::Message;
using platform::MessageKind;

// Each test gets a new headless frame with a 640 x 480 window attached, with time on a virtual
// clock that starts at 5000 ms and moves only through Advance.
class WindowProcTest : public testing::Test {
 protected:
  void SetUp() override {
    platform::SetHeadless(true);
    // The clock is installed before the frame is made, and TearDown removes it only after the
    // frame is destroyed.
    platform::SetClock(&clock_);
    frame_ = std::make_unique<CGameFrame>();
    ASSERT_TRUE(frame_->AttachWindow(platform::Window::Create("Caption", 640, 480)));
  }
  void TearDown() override {
    frame_.reset();
    // The debug flag outlives a test, so it is cleared here for the next test.
    SetDebugFlag(false);
    platform::SetClock(nullptr);
  }
  // Posts a message and lets the pump take it (accelerators included).
  int Pump(const Message& m) {
    frame_->window()->PostMessage(m);
    // PumpMessage returns 1 while the game goes on and 0 once the quit message arrives, as the
    // close test shows.
    return frame_->PumpMessage();
  }
  platform::VirtualClock clock_{5000};
  std::unique_ptr<CGameFrame> frame_;
};

TEST_F(WindowProcTest, AltEnterSwitchesAtMostOncePerSecond) {
  const Message alt_enter{MessageKind::kKeyDown, platform::kVkReturn, true};
  EXPECT_FALSE(frame_->screen()->IsFullScreen());
  Pump(alt_enter);
  EXPECT_TRUE(frame_->screen()->IsFullScreen());
  // 999 ms after the first switch a press is still refused; one more millisecond (1000 in all)
  // lets the next press switch back.
  clock_.Advance(999);
  Pump(alt_enter);
  EXPECT_TRUE(frame_->screen()->IsFullScreen()) << "a second press within a second is ignored";
  clock_.Advance(1);
  Pump(alt_enter);
  EXPECT_FALSE(frame_->screen()->IsFullScreen());
  Pump({MessageKind::kKeyDown, platform::kVkReturn, false});  // Enter alone is no accelerator
  EXPECT_FALSE(frame_->screen()->IsFullScreen());
}

TEST_F(WindowProcTest, F2TogglesTheRateOnlyInDebugGames) {
  const Message f2{MessageKind::kKeyDown, platform::kVkF2, false};
  // Without the debug flag, F2 leaves the rate out of the title.
  Pump(f2);
  EXPECT_FALSE(frame_->show_rate_in_title());
  SetDebugFlag(true);
  Pump(f2);
  EXPECT_TRUE(frame_->show_rate_in_title());
  Pump(f2);
  EXPECT_FALSE(frame_->show_rate_in_title());
}

TEST_F(WindowProcTest, CloseLeavesFullScreenAndQuitsAtTheNextPump) {
  frame_->screen()->SetFullScreen(true);
  EXPECT_EQ(Pump({MessageKind::kClose}), 1);
  EXPECT_FALSE(frame_->screen()->IsFullScreen());
  EXPECT_EQ(frame_->PumpMessage(), 0) << "the quit message follows the close";
}

TEST_F(WindowProcTest, ActivationAndRefusedMenuCommands) {
  Pump({MessageKind::kActivateApp, 0});
  EXPECT_FALSE(frame_->active());
  Pump({MessageKind::kActivateApp, 1});
  EXPECT_TRUE(frame_->active());
  // WindowProc is called directly, skipping the pump; these refused window-menu commands return 1.
  EXPECT_EQ(frame_->WindowProc({MessageKind::kSysCommand, platform::kScKeyMenu}), 1);
  EXPECT_EQ(frame_->WindowProc({MessageKind::kSysCommand, platform::kScScreenSave}), 1);
  // The settings command opens the dialog; a typed-ahead Escape cancels it.
  frame_->window()->PostMessage({MessageKind::kKeyDown, platform::kVkEscape, false});
  EXPECT_EQ(frame_->WindowProc({MessageKind::kSysCommand, kCmdSettings}), 0);
  // An unknown command id returns 0.
  EXPECT_EQ(frame_->WindowProc({MessageKind::kCommand, 12345}), 0);
}

// The rate is given in thousandths of a frame per second and rounded half up (39500 gives 40,
// 39499 gives 39); a negative rate or show off leaves the bare title, while 0 still shows.
TEST(WindowTitle, RateFormatting) {
  struct Case {
    bool show;
    int rate;
    const char* title;
  } cases[] = {
      {true, 39500, "Game - 40 FPS"},
      {true, 39499, "Game - 39 FPS"},
      {true, 40000, "Game - 40 FPS"},
      {true, -1, "Game"},
      {false, 40000, "Game"},
      {true, 0, "Game - 0 FPS"},
  };
  for (const auto& c : cases) EXPECT_EQ(TitleWithRate("Game", c.show, c.rate), c.title) << c.rate;
}

}  // namespace
}  // namespace marl::host
