// The game screen: presents, full screen, vertical-blank waiting, settings
// and the screenshot.
#include "graphics/kv_screen.h"

#include <png.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/settings_store.h"
#include "platform/window.h"

namespace marl::graphics {

namespace {

// True only when the variable is set and equals `value` exactly, so an unset variable or any other
// spelling (for example "2", or "Smooth" in another case) leaves the option off.
bool EnvIs(const char* name, const char* value) {
  const char* v = std::getenv(name);
  return v != nullptr && std::strcmp(v, value) == 0;
}

}  // namespace

CKvScreen::CKvScreen() = default;

CKvScreen::~CKvScreen() {
  // Leave full screen while this class's part still exists.
  Detach();
}

// The base must bind the window first: ApplyPresentOptions reads it and returns early without one.
bool CKvScreen::Attach(platform::Window* window) {
  if (!CNxScreen::Attach(window)) return false;
  ApplyPresentOptions();
  return true;
}

// Starts from the window's current options, so fields not set here keep their values; called on
// Attach, ReadSettings and when Present sees the vsync setting changed.
void CKvScreen::ApplyPresentOptions() {
  platform::Window* w = GetWindow();
  if (w == nullptr) return;
  platform::PresentOptions o = w->present_options();
  // With the vertical-blank wait the renderer presents in step with the
  // display, which is where the wait happens.
  o.vsync = wait_for_vsync_ != 0;
  o.integer_scale = EnvIs("MARL_INTEGER_SCALE", "1");
  o.smooth = EnvIs("MARL_SCALE_FILTER", "smooth");
  w->SetPresentOptions(o);
}

// Only a window present (null `dc`) re-applies options, and only when the window's vsync differs
// from wait_for_vsync_, so a set_wait_for_vsync takes effect at the next window present.
bool CKvScreen::Present(engine::NxPaintTarget* dc, bool count_frame) {
  if (dc == nullptr && GetWindow() != nullptr &&
      GetWindow()->present_options().vsync != (wait_for_vsync_ != 0)) {
    ApplyPresentOptions();
  }
  return engine::CNxScreen::Present(dc, true, count_frame);
}

// The block must hold client width × client height 32-bit pixels at `target_pitch` bytes per row;
// its size is not checked here.
bool CKvScreen::Present(uint32_t* target, int target_pitch, bool count_frame) {
  if (target == nullptr) return Present(static_cast<engine::NxPaintTarget*>(nullptr), count_frame);
  engine::NxPaintTarget dc;
  dc.row0 = reinterpret_cast<uint8_t*>(target);
  dc.pitch = target_pitch;
  dc.width = GetClientWidth();
  dc.height = GetClientHeight();
  dc.bitsPerPixel = 32;
  return Present(&dc, count_frame);
}

void CKvScreen::PrepareForDialog() {
  // Desktop full screen shows a message box above the game like a window
  // does, so both bring the picture up to date once.
  Present(static_cast<engine::NxPaintTarget*>(nullptr), false);
}

// In full screen nothing is presented here.
void CKvScreen::UpdateWindow() {
  if (!IsFullScreen()) Present(static_cast<engine::NxPaintTarget*>(nullptr), false);
}

// Does nothing without a window or a frame with pixels; the frame is handed over as its first row
// plus width, height and pitch.
void CKvScreen::ShowWithOverlay(platform::FrameOverlay* overlay) {
  platform::Window* w = GetWindow();
  const engine::CNxSurface* frame = GetFrameBuffer();
  if (w == nullptr || frame == nullptr || !frame->HasPixels()) return;
  w->PresentWithOverlay(frame->Row32(0), frame->GetWidth(), frame->GetHeight(),
                        static_cast<int>(frame->GetPitch()), overlay);
}

bool CKvScreen::EnterFullScreen() { return CNxScreen::EnterFullScreen(); }

void CKvScreen::LeaveFullScreen() {
  CNxScreen::LeaveFullScreen();
  if (GetWindow() != nullptr) Present(static_cast<engine::NxPaintTarget*>(nullptr), false);
}

void CKvScreen::ReadSettings(const std::string& key_path) {
  // A missing stored value keeps the current setting, but the options are applied either way.
  if (auto v = platform::SettingsStore::User().GetDword(key_path, "WaitForVsync")) wait_for_vsync_ = *v;
  ApplyPresentOptions();
}

void CKvScreen::WriteSettings(const std::string& key_path) {
  platform::SettingsStore::User().SetDword(key_path, "WaitForVsync", wait_for_vsync_);
}

bool CKvScreen::WriteScreenshot(const std::string& path) const {
  const engine::CNxSurface* frame = GetFrameBuffer();
  if (frame == nullptr || !frame->HasPixels()) return false;
  const int w = frame->GetWidth();
  const int h = frame->GetHeight();
  const platform::Window* window = GetWindow();
  // The overlay frame is used only when it has this frame's width and exactly w × h pixels;
  // otherwise the plain frame buffer is read.
  const bool composed = window != nullptr && window->overlay_frame_width() == w &&
                        window->overlay_frame().size() == static_cast<size_t>(w) * static_cast<size_t>(h);
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
  for (int y = 0; y < h; ++y) {
    const uint32_t* row = composed ? &window->overlay_frame()[static_cast<size_t>(y) * static_cast<size_t>(w)]
                                   : frame->Row32(y);
    uint8_t* out = &rgb[static_cast<size_t>(y) * static_cast<size_t>(w) * 3];
    for (int x = 0; x < w; ++x) {
      // Bits 16–23, 8–15 and 0–7 become R, G and B; the top byte is dropped, e.g. 0xFF102030 gives
      // 0x10, 0x20, 0x30.
      out[3 * x + 0] = static_cast<uint8_t>(row[x] >> 16);
      out[3 * x + 1] = static_cast<uint8_t>(row[x] >> 8);
      out[3 * x + 2] = static_cast<uint8_t>(row[x]);
    }
  }
  png_image image;
  // libpng's simplified API needs the structure zeroed apart from version and the fields set
  // below.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(w);
  image.height = static_cast<png_uint_32>(h);
  image.format = PNG_FORMAT_RGB;
  // Row stride is w × 3 because rgb is packed; libpng returns nonzero on success, and
  // png_image_free releases its internal state either way.
  const bool ok = png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), w * 3, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

}  // namespace marl::graphics
