// The SDL window: SDL events become the runtime's messages, key events also
// update the key state, and frames reach the screen through one streaming
// texture, scaled to the window with the aspect ratio kept.
#include <SDL.h>

#include <algorithm>

#include "platform/key_state.h"
#include "platform/window.h"

namespace marl::platform {

int VirtualKeyFromSdl(SDL_Keycode key, SDL_Scancode scancode);

namespace {

class SdlWindow final : public Window {
 public:
  SdlWindow(SDL_Window* window, bool owned) : window_(window), owned_(owned) {}
  ~SdlWindow() override {
    if (texture_) SDL_DestroyTexture(texture_);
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
    const PresentOptions& o = present_options_;
    if (!renderer_) {
      renderer_ = SDL_CreateRenderer(window_, -1, o.vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
      if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
      if (!renderer_) return;
      vsync_ = o.vsync;
    }
    if (o.vsync != vsync_) {
      SDL_RenderSetVSync(renderer_, o.vsync ? 1 : 0);
      vsync_ = o.vsync;
    }
    if (!texture_ || width != tex_w_ || height != tex_h_) {
      if (texture_) SDL_DestroyTexture(texture_);
      texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                   SDL_TEXTUREACCESS_STREAMING, width, height);
      tex_w_ = width;
      tex_h_ = height;
      if (!texture_) return;
    }
    SDL_SetTextureScaleMode(texture_, o.smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    SDL_UpdateTexture(texture_, nullptr, pixels, pitch);
    int out_w = 0, out_h = 0;
    SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
    // Fit the frame into the window, keeping its aspect ratio; with integer
    // scaling only whole factors (a window smaller than the frame shrinks it).
    double scale = std::min(static_cast<double>(out_w) / width, static_cast<double>(out_h) / height);
    if (o.integer_scale && scale >= 1.0) scale = static_cast<int>(scale);
    SDL_Rect dst;
    dst.w = static_cast<int>(width * scale);
    dst.h = static_cast<int>(height * scale);
    dst.x = (out_w - dst.w) / 2;
    dst.y = (out_h - dst.h) / 2;
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
    SDL_RenderPresent(renderer_);
  }

 protected:
  void PumpSystem(int timeout_ms) override {
    SDL_Event e;
    bool got = timeout_ms < 0 ? SDL_WaitEvent(&e) == 1
               : timeout_ms == 0 ? SDL_PollEvent(&e) == 1
                                 : SDL_WaitEventTimeout(&e, timeout_ms) == 1;
    while (got) {
      Translate(e);
      got = SDL_PollEvent(&e) == 1;
    }
  }

 private:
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
        PostMessage({MessageKind::kSetCursor});
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        int vk = VirtualKeyFromSdl(e.key.keysym.sym, e.key.keysym.scancode);
        if (vk <= 0) break;
        bool down = e.type == SDL_KEYDOWN;
        if (!Keys().IsScripted()) Keys().FromDevice(vk, down);
        // With a scripted input list, the real keyboard reaches nothing.
        if (Keys().IsScripted()) break;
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
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  bool vsync_ = false;
  int tex_w_ = 0;
  int tex_h_ = 0;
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
