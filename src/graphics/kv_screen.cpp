// The game screen's frame buffer, presentation and rate counter.
#include "graphics/kv_screen.h"

#include <algorithm>
#include <cstring>

#include "platform/clock.h"
#include "platform/settings_store.h"
#include "platform/window.h"

namespace marl::graphics {

CKvScreen::CKvScreen() : frame_(static_cast<size_t>(kWidth) * kHeight, 0xFF000000) {}

bool CKvScreen::Attach(platform::Window* window) {
  window_ = window;
  return window != nullptr;
}

uint32_t CKvScreen::SetBackgroundColor(uint32_t argb) {
  uint32_t old = background_;
  background_ = argb;
  return old;
}

bool CKvScreen::SetFullScreen(bool fullscreen) {
  if (fullscreen == fullscreen_) return true;
  if (window_) window_->SetFullscreen(fullscreen);
  fullscreen_ = fullscreen;
  if (!fullscreen) Present(nullptr, 0, false);
  return true;
}

void CKvScreen::Paint() {
  // A background with alpha 0 leaves the previous contents in place.
  if (!visible_) {
    std::fill(frame_.begin(), frame_.end(), 0xFF000000u);
  } else if ((background_ >> 24) != 0) {
    std::fill(frame_.begin(), frame_.end(), background_);
  }
}

bool CKvScreen::Present(uint32_t* target, int target_pitch, bool count_frame) {
  Paint();
  if (target) {
    for (int y = 0; y < kHeight; ++y) {
      std::memcpy(reinterpret_cast<uint8_t*>(target) + static_cast<ptrdiff_t>(y) * target_pitch,
                  &frame_[static_cast<size_t>(y) * kWidth], sizeof(uint32_t) * kWidth);
    }
  } else if (window_) {
    window_->Present(frame_.data(), kWidth, kHeight, kWidth * 4);
  }
  if (count_frame) {
    uint32_t now = platform::GetClock().NowMs();
    if (!rate_started_) {
      rate_started_ = true;
      rate_start_ = now;
    }
    ++rate_frames_;
    uint32_t elapsed = now - rate_start_;
    if (elapsed >= 1000) {
      last_rate_ = static_cast<int>(static_cast<int64_t>(rate_frames_) * 1000000 / elapsed);
      rate_start_ += 1000;
      rate_frames_ = 0;
    }
  }
  return true;
}

int CKvScreen::GetFrameRate() {
  int rate = last_rate_;
  last_rate_ = -1;
  return rate;
}

void CKvScreen::PrepareForDialog() {
  if (!fullscreen_) Present(nullptr, 0, false);
}

void CKvScreen::UpdateWindow() {
  if (!fullscreen_) Present(nullptr, 0, false);
}

void CKvScreen::ReadSettings(const std::string& key_path) {
  if (auto v = platform::SettingsStore::User().GetDword(key_path, "WaitForVsync")) wait_for_vsync_ = *v;
}

void CKvScreen::WriteSettings(const std::string& key_path) {
  platform::SettingsStore::User().SetDword(key_path, "WaitForVsync", wait_for_vsync_);
}

}  // namespace marl::graphics
