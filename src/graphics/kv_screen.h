// CKvScreen: the game screen, the root of every game object's sprite tree.
//
// It is the engine's screen window (engine/nx_screen.h) with what the game
// adds: presenting a frame to the window or into another picture (the frozen
// image of Graphics.freeze), full screen with a present once on the way
// back, waiting for the vertical blank when the persisted "WaitForVsync" is
// set, the dialog hand-over, and writing the last shown frame as a PNG file
// for the player's --screenshot.
#pragma once

#include <cstdint>
#include <string>

#include "engine/nx_screen.h"

namespace marl::platform {
class Window;
class FrameOverlay;
}

namespace marl::graphics {

class CKvScreen : public engine::CNxScreen {
 public:
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 480;

  CKvScreen();
  ~CKvScreen() override;

  // Binds the window and applies the scaling the player asked for
  // (MARL_INTEGER_SCALE, MARL_SCALE_FILTER).
  bool Attach(platform::Window* window) override;
  platform::Window* window() const { return GetWindow(); }
  int width() const { return GetScreenWidth(); }
  int height() const { return GetScreenHeight(); }

  // Paints the whole frame into a device context: `dc` (count_frame is
  // then normally false) or, when null, the window.
  bool Present(engine::NxPaintTarget* dc, bool count_frame);
  // The same into a block of screen-sized 32-bit pixels with the given pitch
  // in bytes, or the window when target is null.
  bool Present(uint32_t* target, int target_pitch, bool count_frame);

  // Before a message box: the picture is brought up to date.
  void PrepareForDialog();
  // After a message box: the window repaints at once (nothing in full screen).
  void UpdateWindow();
  // Shows the frame last painted with something drawn over it (the settings
  // dialog); the game's sprite tree is not painted again.
  void ShowWithOverlay(platform::FrameOverlay* overlay);

  bool EnterFullScreen() override;
  void LeaveFullScreen() override;

  void ReadSettings(const std::string& key_path);
  void WriteSettings(const std::string& key_path);
  bool wait_for_vsync() const { return wait_for_vsync_ != 0; }
  void set_wait_for_vsync(bool wait) { wait_for_vsync_ = wait ? 1 : 0; }

  // Writes the frame last shown in the window as an RGB PNG file: the
  // composed picture when an overlay was drawn over it.
  bool WriteScreenshot(const std::string& path) const;

 private:
  void ApplyPresentOptions();

  uint32_t wait_for_vsync_ = 0;
};

}  // namespace marl::graphics
