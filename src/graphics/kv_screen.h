// The game screen: the 640 × 480 picture the game shows in its window.
//
// It keeps the frame buffer, the background colour, the visibility of the
// picture's root (Graphics.visible), the frame-rate counter and the
// persisted "WaitForVsync" flag, and presents the frame to the platform
// window. Painting the sprite tree into the frame hooks in through Paint().
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace marl::platform {
class Window;
}

namespace marl::graphics {

class CKvScreen {
 public:
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 480;

  CKvScreen();
  virtual ~CKvScreen() = default;

  bool Attach(platform::Window* window);
  platform::Window* window() const { return window_; }
  int width() const { return kWidth; }
  int height() const { return kHeight; }

  uint32_t SetBackgroundColor(uint32_t argb);
  uint32_t background_color() const { return background_; }
  void SetVisible(bool visible) { visible_ = visible; }
  bool IsVisible() const { return visible_; }
  void EnableTracking(bool enabled) { tracking_ = enabled; }
  void SetCellSize(int width, int height) { cell_w_ = width; cell_h_ = height; }

  bool IsFullScreen() const { return fullscreen_; }
  // Switches between the window and full screen; false when it failed.
  bool SetFullScreen(bool fullscreen);

  // Paints the whole frame into the frame buffer and shows it in the window
  // (target == nullptr) or copies it into target (width × height words with
  // the given pitch in bytes). count_frame advances the frame-rate counter.
  bool Present(uint32_t* target, int target_pitch, bool count_frame);
  // Frames per second × 1000 measured over the last full second, or -1 when
  // nothing new was measured since the last call.
  int GetFrameRate();

  void PrepareForDialog();
  void UpdateWindow();

  void ReadSettings(const std::string& key_path);
  void WriteSettings(const std::string& key_path);
  bool wait_for_vsync() const { return wait_for_vsync_ != 0; }

  const std::vector<uint32_t>& frame() const { return frame_; }

 protected:
  // Paints the picture into the frame buffer; the base paints the
  // background colour or, hidden, opaque black.
  virtual void Paint();

  std::vector<uint32_t> frame_;

 private:
  platform::Window* window_ = nullptr;
  uint32_t background_ = 0xFF000000;
  bool visible_ = true;
  bool tracking_ = false;
  bool fullscreen_ = false;
  int cell_w_ = 32;
  int cell_h_ = 8;
  uint32_t wait_for_vsync_ = 0;
  // Frame-rate counter.
  int rate_frames_ = 0;
  uint32_t rate_start_ = 0;
  bool rate_started_ = false;
  int last_rate_ = -1;
};

}  // namespace marl::graphics
