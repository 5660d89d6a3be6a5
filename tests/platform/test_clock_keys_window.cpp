// The virtual clock, the key state and the headless window's message queue.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/clock.h"
#include "platform/key_state.h"
#include "platform/message_box.h"
#include "platform/window.h"

namespace marl::platform {
namespace {

// Once installed with SetClock, the virtual clock answers every GetClock call, and SleepMs
// advances it instead of waiting.
TEST(Clock, VirtualClockMovesOnlyWhenSleptOn) {
  VirtualClock clock(500);
  SetClock(&clock);
  EXPECT_EQ(GetClock().NowMs(), 500u);
  GetClock().SleepMs(25);
  EXPECT_EQ(GetClock().NowMs(), 525u);
  // (525 + 0xFFFFFFFF) mod 2^32 = 524.
  clock.Advance(0xFFFFFFFFu);  // wraps like a 32-bit tick count
  EXPECT_EQ(GetClock().NowMs(), 524u);
  // The clock is a local object, so it is uninstalled before it goes out of scope.
  SetClock(nullptr);
}

// The generic Shift key stays down while either side is held.
TEST(KeyState, ModifierSidesFoldIntoTheGenericKey) {
  KeyState keys;
  keys.Set(kVkLShift, true);
  EXPECT_TRUE(keys.IsDown(kVkShift));
  keys.Set(kVkRShift, true);
  keys.Set(kVkLShift, false);
  EXPECT_TRUE(keys.IsDown(kVkShift)) << "the right side is still held";
  keys.Set(kVkRShift, false);
  EXPECT_FALSE(keys.IsDown(kVkShift));
  // Codes outside the table, such as -1 and 300, read as up.
  EXPECT_FALSE(keys.IsDown(-1));
  EXPECT_FALSE(keys.IsDown(300));
}

// The toggle flips only on a change from up to down: the first press turns it on, a repeat changes
// nothing, and the next fresh press turns it off.
TEST(KeyState, ToggleFlipsOnEachPress) {
  KeyState keys;
  keys.Set(kVkCapital, true);
  keys.Set(kVkCapital, true);  // auto-repeat is not a new press
  EXPECT_TRUE(keys.IsToggled(kVkCapital));
  keys.Set(kVkCapital, false);
  keys.Set(kVkCapital, true);
  EXPECT_FALSE(keys.IsToggled(kVkCapital));
}

TEST(HeadlessWindow, QueueAndWaitsOnVirtualTime) {
  SetHeadless(true);
  VirtualClock clock(0);
  SetClock(&clock);
  auto w = Window::Create("Title", 640, 480);
  ASSERT_TRUE(w);
  EXPECT_TRUE(w->headless());
  EXPECT_EQ(w->Title(), "Title");
  EXPECT_FALSE(w->HasMessage());
  // The headless wait advances the virtual clock by the timeout instead of sleeping.
  w->WaitMessage(1);
  EXPECT_EQ(clock.NowMs(), 1u);
  w->PostMessage({MessageKind::kClose});
  // Messages come out in the order they were posted; the quit code arrives as the message's param.
  w->PostQuit(3);
  ASSERT_TRUE(w->HasMessage());
  EXPECT_EQ(w->GetMessage().kind, MessageKind::kClose);
  Message q = w->GetMessage();
  EXPECT_EQ(q.kind, MessageKind::kQuit);
  EXPECT_EQ(q.param, 3);
  uint32_t px[4] = {1, 2, 3, 4};
  w->Present(px, 2, 2, 8);
  EXPECT_EQ(w->presents(), 1);
  SetClock(nullptr);
}

// A headless message box appends its title and text to the file named by MARL_MESSAGE_LOG, and
// answers OK or Yes without waiting.
TEST(MessageBox, HeadlessBoxesAreLoggedAndAnswered) {
  SetHeadless(true);
  std::string log = testing::TempDir() + "/marl-box.log";
  // The old log is removed so that the file holds only this test's two boxes.
  std::remove(log.c_str());
  setenv("MARL_MESSAGE_LOG", log.c_str(), 1);
  EXPECT_EQ(ShowMessageBox(nullptr, "标题", "line 1\nline 2", kMbOk | kMbIconWarning), kIdOk);
  EXPECT_EQ(ShowMessageBox(nullptr, "T", "?", kMbYesNo), kIdYes);
  unsetenv("MARL_MESSAGE_LOG");
  std::ifstream in(log);
  std::ostringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(ss.str(),
            "--- message box\ntitle: 标题\nline 1\nline 2\n--- end\n"
            "--- message box\ntitle: T\n?\n--- end\n");
}

}  // namespace
}  // namespace marl::platform
