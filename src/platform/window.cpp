// Window factory, the message queue shared by both window kinds, and the
// headless window used when there is no display.
#include "platform/window.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include "platform/clock.h"

namespace marl::platform {

namespace {

int g_headless = -1;  // -1: not decided yet, read from the environment

// A window without a display: it has a title, is always active, remembers the
// frames it is given and only ever receives the messages posted to it.
class HeadlessWindow final : public Window {
 public:
  // A host's window handed over in headless mode (made with SDL's dummy
  // driver) is only used for its title, and destroyed with this one.
  HeadlessWindow(std::string title, SDL_Window* adopted)
      : title_(std::move(title)), adopted_(adopted) {}
  ~HeadlessWindow() override {
    if (adopted_) SDL_DestroyWindow(adopted_);
  }
  bool headless() const override { return true; }
  std::string Title() const override { return title_; }
  void SetTitle(const std::string& title) override { title_ = title; }
  bool IsActive() const override { return true; }
  bool CursorInside() const override { return false; }
  void SetCursorVisible(bool) override {}
  void SetFullscreen(bool fullscreen) override { fullscreen_ = fullscreen; }
  bool IsFullscreen() const override { return fullscreen_; }
  void Present(const uint32_t*, int, int, int) override { ++presents_; }

 protected:
  void PumpSystem(int timeout_ms) override {
    // Nothing arrives from outside, so a wait is simply time passing.
    if (timeout_ms != 0) GetClock().SleepMs(timeout_ms > 0 ? timeout_ms : 1);
  }

 private:
  std::string title_;
  SDL_Window* adopted_;
  bool fullscreen_ = false;
};

}  // namespace

std::unique_ptr<Window> CreateSdlWindow(const std::string& title, int width, int height);
std::unique_ptr<Window> AdoptSdlWindow(SDL_Window* window);

bool IsHeadless() {
  if (g_headless < 0) {
    const char* v = std::getenv("MARL_HEADLESS");
    g_headless = (v && std::strcmp(v, "1") == 0) ? 1 : 0;
  }
  return g_headless == 1;
}

void SetHeadless(bool headless) { g_headless = headless ? 1 : 0; }

std::unique_ptr<Window> Window::Create(const std::string& title, int width, int height) {
  if (IsHeadless()) return std::make_unique<HeadlessWindow>(title, nullptr);
  return CreateSdlWindow(title, width, height);
}

std::unique_ptr<Window> Window::Adopt(SDL_Window* window, const std::string& title_if_new) {
  if (window == nullptr) return Create(title_if_new, 640, 480);
  if (IsHeadless()) {
    const char* title = SDL_GetWindowTitle(window);
    return std::make_unique<HeadlessWindow>(title ? title : title_if_new, window);
  }
  return AdoptSdlWindow(window);
}

bool Window::HasMessage() {
  if (queue_.empty()) PumpSystem(0);
  return !queue_.empty();
}

Message Window::GetMessage() {
  while (queue_.empty()) PumpSystem(-1);
  Message m = queue_.front();
  queue_.pop_front();
  return m;
}

void Window::WaitMessage(uint32_t timeout_ms) {
  if (!queue_.empty()) return;
  PumpSystem(timeout_ms == 0 ? -1 : static_cast<int>(timeout_ms));
}

}  // namespace marl::platform
