// CNxScreen: the screen window with a display mode, the logical screen size
// (640 × 480 by default) and the switch between the window and full screen.
//
// The logical screen is the engine's client area; the platform window may be
// any size and shows it scaled. Full screen is the platform's desktop full
// screen, so no display mode is ever changed: entering and leaving only
// switch the platform window, and the game screen (graphics/kv_screen.h)
// adds what it needs around them.
#pragma once

#include "engine/nx_window.h"

namespace marl::engine {

class CNxScreen : public CNxWindow {
 public:
  CNxScreen() = default;
  ~CNxScreen() override;

  // Leaves full screen first when it is on.
  platform::Window* Detach() override;

  // Sets the screen size and the window or full-screen operation. Succeeds at
  // once when nothing changes; fails (mode unchanged) when full screen is not
  // available.
  bool SetMode(int width, int height, bool fullScreen);
  // SetMode with the current size.
  bool SetFullScreen(bool fullScreen);

  bool IsModeSet() const { return modeSet_; }
  bool IsFullScreen() const { return fullScreen_; }
  int GetScreenWidth() const { return screenWidth_; }
  int GetScreenHeight() const { return screenHeight_; }

  // Called when the application is activated or deactivated.
  virtual void OnActivateApp(bool active) { (void)active; }
  virtual bool EnterFullScreen();
  virtual void LeaveFullScreen();

 protected:
  // Makes the client area (the logical screen) the screen size.
  void FitWindowToClient();

 private:
  bool modeSet_ = false;
  bool fullScreen_ = false;
  int screenWidth_ = 640;
  int screenHeight_ = 480;
};

}  // namespace marl::engine
