// Window factory, the message queue shared by both window kinds, and the
// headless window used when there is no display.
#include "platform/window.h"

#include <SDL.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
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
  // Nothing arrives from outside, so a wait is time passing until a wake or
  // a close request. On a virtual clock it is the clock moving on instead.
  void PumpSystem(int timeout_ms) override {
    if (timeout_ms == 0 || WaitEnded()) return;
    Clock& clock = GetClock();
    if (clock.IsVirtual()) {
      clock.SleepMs(timeout_ms > 0 ? timeout_ms : 1);
      return;
    }
    pollfd wake = {wake_descriptor(), POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!WaitEnded()) {
      int wait_ms = -1;
      if (timeout_ms > 0) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        wait_ms = static_cast<int>(left.count());
      }
      if (poll(&wake, 1, wait_ms) > 0) ReadWakeDescriptor();
    }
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
  TakeCloseRequest();
  PumpSystem(0);
  return !queue_.empty();
}

Message Window::GetMessage() {
  TakeCloseRequest();
  while (queue_.empty()) {
    PumpSystem(-1);
    TakeCloseRequest();
  }
  Message m = queue_.front();
  queue_.pop_front();
  return m;
}

void Window::WaitMessage(uint32_t timeout_ms) {
  if (!queue_.empty() || WaitEnded()) return;
  PumpSystem(timeout_ms == 0 ? -1 : static_cast<int>(timeout_ms));
}

Window::Window() : wake_fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

Window::~Window() {
  if (wake_fd_ >= 0) close(wake_fd_);
}

void Window::Wake() {
  wake_requested_ = true;
  SignalWakeDescriptor();
}

void Window::RequestClose() {
  close_requested_ = true;
  SignalWakeDescriptor();
}

void Window::SignalWakeDescriptor() {
  const uint64_t one = 1;
  if (wake_fd_ >= 0) (void)!write(wake_fd_, &one, sizeof one);
}

void Window::ReadWakeDescriptor() {
  uint64_t count = 0;
  if (wake_fd_ >= 0) (void)!read(wake_fd_, &count, sizeof count);
}

void Window::TakeCloseRequest() {
  if (close_requested_.exchange(false)) PostMessage({MessageKind::kClose});
}

void Window::PostCursorMove() {
  if (!queue_.empty() && queue_.back().kind == MessageKind::kSetCursor) return;
  PostMessage({MessageKind::kSetCursor});
}

}  // namespace marl::platform
