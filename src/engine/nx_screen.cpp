// The screen's display mode: size, window and full screen.
#include "engine/nx_screen.h"

#include "platform/window.h"

namespace marl::engine {

CNxScreen::~CNxScreen() { Detach(); }

platform::Window* CNxScreen::Detach() {
  if (modeSet_ && fullScreen_) LeaveFullScreen();
  modeSet_ = false;
  fullScreen_ = false;
  return CNxWindow::Detach();
}

void CNxScreen::FitWindowToClient() {
  if (GetClientWidth() != screenWidth_ || GetClientHeight() != screenHeight_ || GetRect().right == 0) {
    OnClientSize(screenWidth_, screenHeight_);
  }
}

bool CNxScreen::SetMode(int width, int height, bool fullScreen) {
  if (modeSet_ && width == screenWidth_ && height == screenHeight_ && fullScreen == fullScreen_) return true;
  // Full screen needs a window to show it; every display the platform layer
  // opens has at least 16 bits per pixel (the start-up checks refuse others).
  if (fullScreen && GetWindow() == nullptr) return false;
  if (width <= 0 || height <= 0) return false;
  if (modeSet_) {
    if (fullScreen_) {
      LeaveFullScreen();
      fullScreen_ = false;
    }
    modeSet_ = false;
  }
  screenWidth_ = width;
  screenHeight_ = height;
  FitWindowToClient();
  if (fullScreen) {
    if (!EnterFullScreen()) return false;
    fullScreen_ = true;
  }
  modeSet_ = true;
  return true;
}

bool CNxScreen::SetFullScreen(bool fullScreen) { return SetMode(screenWidth_, screenHeight_, fullScreen); }

bool CNxScreen::EnterFullScreen() {
  platform::Window* window = GetWindow();
  if (window == nullptr) return false;
  window->SetFullscreen(true);
  return window->IsFullscreen();
}

void CNxScreen::LeaveFullScreen() {
  if (platform::Window* window = GetWindow()) window->SetFullscreen(false);
}

}  // namespace marl::engine
