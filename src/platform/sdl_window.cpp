// The SDL window: SDL events become the runtime's messages, key events also
// update the key state, and frames reach the screen through one streaming
// texture, scaled to the window with the aspect ratio kept.
#include <SDL.h>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include "platform/key_state.h"
#include "platform/window.h"

namespace marl::platform {

int VirtualKeyFromSdl(SDL_Keycode key, SDL_Scancode scancode);

namespace {

// The event type that wakes a wait, registered with SDL by the first window
// (0 until then; (Uint32)-1 when SDL had none left).
std::atomic<Uint32> g_wake_event{0};

// True when the renderer draws through OpenGL and the OpenGL driver is a
// software rasteriser. Its context is current right after creation.
bool DrawsWithSoftwareGl(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0 || info.name == nullptr) return false;
  if (std::strncmp(info.name, "opengl", 6) != 0) return false;
  using GetString = const unsigned char* (*)(unsigned int);
  auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (get_string == nullptr) return false;
  constexpr unsigned int kGlRenderer = 0x1F01;
  const char* name = reinterpret_cast<const char*>(get_string(kGlRenderer));
  if (name == nullptr) return false;
  for (const char* software : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR"}) {
    if (std::strstr(name, software) != nullptr) return true;
  }
  return false;
}

class SdlWindow final : public Window {
 public:
  SdlWindow(SDL_Window* window, bool owned) : window_(window), owned_(owned) {
    if (g_wake_event.load() == 0) g_wake_event = SDL_RegisterEvents(1);
    relay_ = std::thread([this] { RelayWakes(); });
  }
  ~SdlWindow() override {
    relay_stopping_ = true;
    Wake();
    relay_.join();
    if (texture_) SDL_DestroyTexture(texture_);
    if (target_) SDL_DestroyTexture(target_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    // The runtime destroys the game window when the game ends, whoever made it.
    if (window_) SDL_DestroyWindow(window_);
    (void)owned_;
  }

  SDL_Window* sdl_window() const override { return window_; }
  bool headless() const override { return false; }
  std::string Title() const override { return SDL_GetWindowTitle(window_); }
  void SetTitle(const std::string& title) override { SDL_SetWindowTitle(window_, title.c_str()); }
  bool IsActive() const override {
    return (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0;
  }
  bool CursorInside() const override {
    return (SDL_GetWindowFlags(window_) & SDL_WINDOW_MOUSE_FOCUS) != 0;
  }
  void SetCursorVisible(bool visible) override { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }
  void SetFullscreen(bool fullscreen) override {
    SDL_SetWindowFullscreen(window_, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  }
  bool IsFullscreen() const override {
    return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  }

  void Present(const uint32_t* pixels, int width, int height, int pitch) override {
    ++presents_;
    overlay_frame_.clear();
    overlay_frame_width_ = 0;
    if (!UploadFrame(pixels, width, height, pitch)) return;
    ShowTexture(texture_, width, height);
  }

  // The frame and the overlay are composed in a frame-sized target texture,
  // which is then scaled like a plain frame: the overlay lives in frame
  // coordinates, looks the same in a window of any size or in full screen,
  // and the composed picture can be read back for a screenshot.
  void PresentWithOverlay(const uint32_t* pixels, int width, int height, int pitch,
                          FrameOverlay* overlay) override {
    ++presents_;
    overlay_frame_.clear();
    overlay_frame_width_ = 0;
    if (!UploadFrame(pixels, width, height, pitch)) return;
    if (!target_ || width != target_w_ || height != target_h_) {
      if (target_) SDL_DestroyTexture(target_);
      target_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width, height);
      if (target_) SDL_SetTextureBlendMode(target_, SDL_BLENDMODE_NONE);
      target_w_ = width;
      target_h_ = height;
    }
    // A renderer without target textures shows the frame alone.
    if (!target_ || SDL_SetRenderTarget(renderer_, target_) != 0) {
      ShowTexture(texture_, width, height);
      return;
    }
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    if (overlay) overlay->DrawOver(renderer_);
    overlay_frame_.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, overlay_frame_.data(), width * 4) == 0) {
      overlay_frame_width_ = width;
    } else {
      overlay_frame_.clear();
    }
    SDL_SetRenderTarget(renderer_, nullptr);
    ShowTexture(target_, width, height);
  }

  bool WindowToFrame(float x, float y, float* frame_x, float* frame_y) const override {
    if (dst_.w <= 0 || dst_.h <= 0 || frame_w_ <= 0) return false;
    // Mouse events come in window points; the renderer draws in pixels,
    // which differ on a high-density display.
    int win_w = 0, win_h = 0;
    SDL_GetWindowSize(window_, &win_w, &win_h);
    const float sx = win_w > 0 ? static_cast<float>(out_w_) / static_cast<float>(win_w) : 1.0f;
    const float sy = win_h > 0 ? static_cast<float>(out_h_) / static_cast<float>(win_h) : 1.0f;
    *frame_x = (x * sx - static_cast<float>(dst_.x)) * static_cast<float>(frame_w_) / static_cast<float>(dst_.w);
    *frame_y = (y * sy - static_cast<float>(dst_.y)) * static_cast<float>(frame_h_) / static_cast<float>(dst_.h);
    return true;
  }

  SDL_Renderer* sdl_renderer() override { return EnsureRenderer() ? renderer_ : nullptr; }

 private:
  // SDL waits only for its own events, and SDL_PushEvent may not be called
  // from a signal handler, where a wake may come from. So this thread waits
  // for the wake descriptor and turns every wake into an event of our own in
  // SDL's queue, which ends SDL's wait.
  void RelayWakes() {
    pollfd wake = {wake_descriptor(), POLLIN, 0};
    while (!relay_stopping_) {
      if (poll(&wake, 1, -1) <= 0) continue;
      ReadWakeDescriptor();
      const Uint32 type = g_wake_event.load();
      if (relay_stopping_ || type == 0 || type == static_cast<Uint32>(-1)) continue;
      SDL_Event e{};
      e.type = type;
      SDL_PushEvent(&e);
    }
  }

  bool EnsureRenderer() {
    const PresentOptions& o = present_options_;
    if (!renderer_) {
      renderer_ = SDL_CreateRenderer(window_, -1, (o.vsync ? SDL_RENDERER_PRESENTVSYNC : 0) | SDL_RENDERER_TARGETTEXTURE);
      if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, o.vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
      if (renderer_ && DrawsWithSoftwareGl(renderer_)) {
        // OpenGL without a graphics processor (Mesa's llvmpipe on a
        // machine or display without acceleration) spends several times
        // the processor time of the whole game frame on showing it; SDL's
        // own software renderer copies the frame straight into the
        // window's shared-memory image instead.
        SDL_DestroyRenderer(renderer_);
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        renderer_ = nullptr;
      }
      if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
      if (!renderer_) return false;
      vsync_ = o.vsync;
    }
    if (o.vsync != vsync_) {
      SDL_RenderSetVSync(renderer_, o.vsync ? 1 : 0);
      vsync_ = o.vsync;
    }
    return true;
  }

  bool UploadFrame(const uint32_t* pixels, int width, int height, int pitch) {
    if (!EnsureRenderer()) return false;
    if (!texture_ || width != tex_w_ || height != tex_h_) {
      if (texture_) SDL_DestroyTexture(texture_);
      texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                   SDL_TEXTUREACCESS_STREAMING, width, height);
      tex_w_ = width;
      tex_h_ = height;
      if (!texture_) return false;
      // The frame's alpha is not part of the picture.
      SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
    }
    SDL_UpdateTexture(texture_, nullptr, pixels, pitch);
    return true;
  }

  // Shows a frame-sized texture in the window, scaled to fit.
  void ShowTexture(SDL_Texture* texture, int width, int height) {
    const PresentOptions& o = present_options_;
    SDL_SetTextureScaleMode(texture, o.smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    SDL_GetRendererOutputSize(renderer_, &out_w_, &out_h_);
    // Fit the frame into the window, keeping its aspect ratio; with integer
    // scaling only whole factors (a window smaller than the frame shrinks it).
    double scale = std::min(static_cast<double>(out_w_) / width, static_cast<double>(out_h_) / height);
    if (o.integer_scale && scale >= 1.0) scale = static_cast<int>(scale);
    dst_.w = static_cast<int>(width * scale);
    dst_.h = static_cast<int>(height * scale);
    dst_.x = (out_w_ - dst_.w) / 2;
    dst_.y = (out_h_ - dst_.h) / 2;
    frame_w_ = width;
    frame_h_ = height;
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture, nullptr, &dst_);
    SDL_RenderPresent(renderer_);
  }

 protected:
  // Every pending event is translated, whatever the wait.
  void PumpSystem(int timeout_ms) override {
    SDL_Event e;
    bool got = timeout_ms == 0 || WaitEnded() ? SDL_PollEvent(&e) == 1
               : timeout_ms < 0               ? SDL_WaitEvent(&e) == 1
                                              : SDL_WaitEventTimeout(&e, timeout_ms) == 1;
    while (got) {
      if (event_observer_) event_observer_(e);
      Translate(e);
      got = SDL_PollEvent(&e) == 1;
    }
  }

  void Translate(const SDL_Event& e) {
    switch (e.type) {
      case SDL_QUIT:
        PostMessage({MessageKind::kClose});
        break;
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_CLOSE: PostMessage({MessageKind::kClose}); break;
          case SDL_WINDOWEVENT_EXPOSED: PostMessage({MessageKind::kPaint}); break;
          case SDL_WINDOWEVENT_FOCUS_GAINED: PostMessage({MessageKind::kActivateApp, 1}); break;
          case SDL_WINDOWEVENT_FOCUS_LOST: PostMessage({MessageKind::kActivateApp, 0}); break;
          default: break;
        }
        break;
      case SDL_MOUSEMOTION:
        PostCursorMove();
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        int vk = VirtualKeyFromSdl(e.key.keysym.sym, e.key.keysym.scancode);
        if (vk <= 0) break;
        bool down = e.type == SDL_KEYDOWN;
        if (!Keys().IsScripted()) Keys().FromDevice(vk, down);
        // With a scripted input list, the real keyboard reaches nothing;
        // while a session is recorded, the recorder posts the key's message
        // when it applies the key at the next frame start, as a replay does.
        if (Keys().IsScripted() || Keys().HasDeviceKeySink()) break;
        bool alt = (e.key.keysym.mod & KMOD_ALT) != 0;
        PostMessage({down ? MessageKind::kKeyDown : MessageKind::kKeyUp, vk, alt});
        break;
      }
      default:
        break;
    }
  }

  SDL_Window* window_;
  bool owned_;
  std::thread relay_;
  std::atomic<bool> relay_stopping_{false};
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  SDL_Texture* target_ = nullptr;
  bool vsync_ = false;
  int tex_w_ = 0;
  int tex_h_ = 0;
  int target_w_ = 0;
  int target_h_ = 0;
  // Where the last present put the frame: the renderer's output size, the
  // frame's rectangle in it and the frame's size.
  int out_w_ = 0;
  int out_h_ = 0;
  SDL_Rect dst_{0, 0, 0, 0};
  int frame_w_ = 0;
  int frame_h_ = 0;
};

bool EnsureVideo() {
  if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
  return SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
}

}  // namespace

std::unique_ptr<Window> CreateSdlWindow(const std::string& title, int width, int height) {
  if (!EnsureVideo()) return nullptr;
  SDL_Window* w = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   width, height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!w) return nullptr;
  return std::make_unique<SdlWindow>(w, true);
}

std::unique_ptr<Window> AdoptSdlWindow(SDL_Window* window) {
  if (!EnsureVideo()) return nullptr;
  return std::make_unique<SdlWindow>(window, false);
}

}  // namespace marl::platform
