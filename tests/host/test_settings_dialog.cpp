// The settings dialog in a game frame on a headless window and virtual time:
// opened by F1 as the window procedure does it, worked by key messages and
// by a scripted input list, its choices stored in the running game.
#include <gtest/gtest.h>

#include <imgui.h>

#include "graphics/kv_screen.h"
#include "host/game_frame.h"
#include "host/message_texts.h"
#include "input/kv_input.h"
#include "input/scripted_input.h"
#include "platform/clock.h"
#include "platform/key_state.h"
#include "platform/window.h"

namespace marl::host {
namespace {

namespace pf = marl::platform;
using pf::Message;
using pf::MessageKind;

class SettingsDialogTest : public testing::Test {
 protected:
  void SetUp() override {
    pf::SetHeadless(true);
    pf::SetClock(&clock_);
    frame_ = std::make_unique<CGameFrame>();
    ASSERT_TRUE(frame_->AttachWindow(pf::Window::Create("Caption", 640, 480)));
    frame_->set_smooth_mode(1);
    frame_->StoreSoundSettings({1, 1});
  }
  void TearDown() override {
    input::StopInputScript();
    frame_.reset();
    pf::SetClock(nullptr);
  }
  void PostKey(int vk) {
    frame_->window()->PostMessage({MessageKind::kKeyDown, vk, false});
    frame_->window()->PostMessage({MessageKind::kKeyUp, vk, false});
  }

  pf::VirtualClock clock_{5000};
  std::unique_ptr<CGameFrame> frame_;
};

// Runs the dialog with a list of key events replayed frame by frame (frame 1
// is the first frame after the dialog opened).
void ReplayInDialog(CGameFrame& frame, std::vector<input::ScriptedKeyEvent> events) {
  input::StartInputEvents(std::move(events));
  frame.WindowProc({MessageKind::kSysCommand, kCmdSettings});
}

TEST_F(SettingsDialogTest, SpaceThenEnterTogglesSmoothModeAndConfirms) {
  ReplayInDialog(*frame_, {{2, pf::kVkSpace, true}, {3, pf::kVkSpace, false}, {5, pf::kVkReturn, true}});
  EXPECT_EQ(frame_->smooth_mode(), 0);
  EXPECT_EQ(input::InputScriptFrame(), 5) << "the dialog closed in the frame of the Enter key";
  EXPECT_EQ(ImGui::GetCurrentContext(), nullptr) << "nothing of the dialog is left once it closed";
}

TEST_F(SettingsDialogTest, FramesRunAtTheGameRateOnTheVirtualClock) {
  frame_->set_frame_rate(20);
  const uint32_t start = clock_.NowMs();
  ReplayInDialog(*frame_, {{4, pf::kVkEscape, true}});
  EXPECT_EQ(clock_.NowMs() - start, 4u * 50u) << "four frames of 50 ms before the Escape of frame 4";
}

TEST_F(SettingsDialogTest, CancelAfterChangesChangesNothing) {
  frame_->input()->SetAssign(input::DefaultButtonAssign());
  using E = input::ScriptedKeyEvent;
  ReplayInDialog(*frame_, {E{1, pf::kVkSpace, true}, E{2, pf::kVkSpace, false},     // smooth mode off
                           E{3, pf::kVkTab, true}, E{4, pf::kVkTab, false},
                           E{5, pf::kVkSpace, true}, E{6, pf::kVkSpace, false},     // vsync on
                           E{7, pf::kVkLControl, true}, E{8, pf::kVkTab, true},     // gamepad page
                           E{9, pf::kVkTab, false}, E{10, pf::kVkLControl, false},
                           E{11, pf::kVkEnd, true}, E{12, pf::kVkEnd, false},       // button 1: R
                           E{13, pf::kVkEscape, true}});
  EXPECT_EQ(frame_->smooth_mode(), 1);
  EXPECT_FALSE(frame_->screen()->wait_for_vsync());
  EXPECT_EQ(frame_->input()->GetAssign(), input::DefaultButtonAssign());
}

TEST_F(SettingsDialogTest, UntickingMusicStoresItAtOnce) {
  using E = input::ScriptedKeyEvent;
  ReplayInDialog(*frame_, {E{1, pf::kVkTab, true}, E{2, pf::kVkTab, false}, E{3, pf::kVkTab, true},
                           E{4, pf::kVkTab, false}, E{5, pf::kVkSpace, true}, E{6, pf::kVkSpace, false},
                           E{7, pf::kVkReturn, true}});
  EXPECT_EQ(frame_->sound_settings().play_music, 0);
  EXPECT_EQ(frame_->sound_settings().play_sound, 1);
  EXPECT_EQ(frame_->smooth_mode(), 1);
}

TEST_F(SettingsDialogTest, KeysAlreadyQueuedWorkTheDialog) {
  PostKey(pf::kVkTab);
  PostKey(pf::kVkSpace);   // vsync on
  PostKey(pf::kVkReturn);
  frame_->WindowProc({MessageKind::kSysCommand, kCmdSettings});
  EXPECT_TRUE(frame_->screen()->wait_for_vsync());
  EXPECT_EQ(frame_->smooth_mode(), 1);
}

TEST_F(SettingsDialogTest, TheCloseBoxCancelsAndThenClosesTheGame) {
  PostKey(pf::kVkSpace);
  frame_->window()->PostMessage({MessageKind::kClose});
  PostKey(pf::kVkReturn);
  frame_->WindowProc({MessageKind::kSysCommand, kCmdSettings});
  EXPECT_EQ(frame_->smooth_mode(), 1) << "the close cancelled the change made before it";
  int pumped = 0;
  while (frame_->PumpMessage() == 1 && pumped < 20) ++pumped;
  EXPECT_LT(pumped, 20) << "the close reached the game, which then quits";
}

TEST_F(SettingsDialogTest, TheFrameStepAfterTheDialogHidesTheClosingKey) {
  // Enter is still held when the dialog closes: the game's next
  // Input.update must not see it as a new press.
  ReplayInDialog(*frame_, {{2, pf::kVkReturn, true}});
  frame_->input()->Update();
  EXPECT_TRUE(frame_->input()->Pressed(input::kButtonC));
  EXPECT_FALSE(frame_->input()->Triggered(input::kButtonC));
}

}  // namespace
}  // namespace marl::host
