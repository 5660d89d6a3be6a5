// SDL events through the window's message queue, on SDL's dummy video
// driver: what a pump translates and how much of it reaches the queue.
#include <SDL.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "platform/key_state.h"
#include "platform/window.h"

namespace marl::platform {
namespace {

class SdlWindowEvents : public testing::Test {
 protected:
  void SetUp() override {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    SetHeadless(false);
    window_ = Window::Create("Events", 64, 48);
    ASSERT_TRUE(window_) << SDL_GetError();
    ASSERT_FALSE(window_->headless());
    Drain();  // what the window's creation queued
  }
  void TearDown() override {
    window_.reset();
    SetHeadless(true);
    Keys().ReleaseAll();
  }
  // Takes every queued message; returns how many of each kind there were.
  std::map<MessageKind, int> Drain() {
    std::map<MessageKind, int> kinds;
    while (window_->HasMessage()) ++kinds[window_->GetMessage().kind];
    return kinds;
  }
  static void PushMotion(int x) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = 1;
    SDL_PushEvent(&e);
  }
  static void PushKey(SDL_Keycode key, SDL_Scancode scancode, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = scancode;
    SDL_PushEvent(&e);
  }
  std::unique_ptr<Window> window_;
};

TEST_F(SdlWindowEvents, AKeyIsSeenAtTheNextPumpBehindAStreamOfCursorMoves) {
  // The frame takes one message per step of its wait, and a late frame takes
  // only one before it goes on: moves must not pile up in front of a key.
  for (int i = 0; i < 100; ++i) PushMotion(i);
  ASSERT_TRUE(window_->HasMessage());
  EXPECT_EQ(window_->GetMessage().kind, MessageKind::kSetCursor);
  for (int i = 0; i < 100; ++i) PushMotion(i);
  PushKey(SDLK_z, SDL_SCANCODE_Z, true);
  ASSERT_TRUE(window_->HasMessage());
  EXPECT_TRUE(Keys().IsDown('Z')) << "the key state follows every pending event";
  std::map<MessageKind, int> kinds = Drain();
  EXPECT_EQ(kinds[MessageKind::kSetCursor], 1) << "consecutive moves are one message";
  EXPECT_EQ(kinds[MessageKind::kKeyDown], 1);
  PushKey(SDLK_z, SDL_SCANCODE_Z, false);
  PushMotion(5);
  Drain();
  EXPECT_FALSE(Keys().IsDown('Z'));
}

}  // namespace
}  // namespace marl::platform
