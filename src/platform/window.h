// The game window and its message queue.
//
// The runtime's window procedure switches over the message kinds below. With
// a display they come from SDL events; headless there is no display at all,
// and the queue holds only what the runtime or a test posts (a close, say).
// Key events update the process-wide key state before they are queued.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

namespace marl::platform {

enum class MessageKind {
  kPaint,
  kEraseBackground,
  kClose,
  kActivateApp,  // param: 1 when the application becomes active
  kSetCursor,
  kKeyDown,      // param: virtual key; alt: Alt held
  kKeyUp,
  kCommand,      // param: command number (accelerators)
  kSysCommand,   // param: window-menu command number
  kQuit,         // param: exit code
};

struct Message {
  MessageKind kind;
  int param = 0;
  bool alt = false;
};

// Window-menu commands that the runtime refuses.
constexpr int kScKeyMenu = 0xF100;
constexpr int kScScreenSave = 0xF140;

// True when the runtime must not touch a display or a sound device:
// MARL_HEADLESS=1, or SetHeadless(true) from the player's --headless.
bool IsHeadless();
void SetHeadless(bool headless);

// How the real window shows the frames it is given.
struct PresentOptions {
  bool vsync = false;          // each present waits for the vertical blank
  bool integer_scale = false;  // scale by whole factors only (at least 1)
  bool smooth = false;         // linear filtering instead of nearest pixels
};

// Something drawn over a frame through the window's renderer, in frame
// coordinates (the settings dialog). Only a window with a display draws it.
class FrameOverlay {
 public:
  virtual ~FrameOverlay() = default;
  virtual void DrawOver(SDL_Renderer* renderer) = 0;
};

class Window {
 public:
  // Creates the runtime's own window (or a headless one).
  static std::unique_ptr<Window> Create(const std::string& title, int width, int height);
  // Takes over a window that the host created; a null window means Create.
  static std::unique_ptr<Window> Adopt(SDL_Window* window, const std::string& title_if_new);

  virtual ~Window() = default;

  virtual SDL_Window* sdl_window() const { return nullptr; }
  // The renderer presents go through (made on first use); null headless.
  virtual SDL_Renderer* sdl_renderer() { return nullptr; }
  virtual bool headless() const = 0;

  virtual std::string Title() const = 0;
  virtual void SetTitle(const std::string& title) = 0;
  virtual bool IsActive() const = 0;
  virtual bool CursorInside() const = 0;
  virtual void SetCursorVisible(bool visible) = 0;
  virtual void SetFullscreen(bool fullscreen) = 0;
  virtual bool IsFullscreen() const = 0;
  // Shows a frame of 0xAARRGGBB pixels (alpha ignored); pitch in bytes.
  // Headless it shows nothing: the caller keeps its frame.
  virtual void Present(const uint32_t* pixels, int width, int height, int pitch) = 0;
  // The same with an overlay drawn over the frame. The composed picture is
  // kept as the last shown frame (overlay_frame) until the next present.
  // Headless nothing is drawn and nothing kept.
  virtual void PresentWithOverlay(const uint32_t* pixels, int width, int height, int pitch,
                                  FrameOverlay* overlay) {
    (void)pixels, (void)width, (void)height, (void)pitch, (void)overlay;
    ++presents_;
  }
  // The composed picture of the last present, 0xAARRGGBB rows without gaps;
  // empty when that present had no overlay.
  const std::vector<uint32_t>& overlay_frame() const { return overlay_frame_; }
  int overlay_frame_width() const { return overlay_frame_width_; }
  // Where a point of the window (in the coordinates mouse events use) lies on
  // the frame as the last present placed it; false before any present.
  virtual bool WindowToFrame(float x, float y, float* frame_x, float* frame_y) const {
    (void)x, (void)y, (void)frame_x, (void)frame_y;
    return false;
  }
  // Every system event as it arrives, before it becomes a message (the
  // settings dialog's mouse); an empty function stops it.
  void SetEventObserver(std::function<void(const SDL_Event&)> observer) {
    event_observer_ = std::move(observer);
  }
  int presents() const { return presents_; }
  // Takes effect at the next present.
  void SetPresentOptions(const PresentOptions& options) { present_options_ = options; }
  const PresentOptions& present_options() const { return present_options_; }

  // --- Message queue ---
  // True when a message is waiting (pumps the system queue first).
  bool HasMessage();
  // Takes the next message; blocks until one arrives.
  Message GetMessage();
  // Blocks until a message arrives or the time-out passes (0 = no time-out).
  void WaitMessage(uint32_t timeout_ms);
  void PostMessage(const Message& m) { queue_.push_back(m); }
  void PostQuit(int code) { PostMessage({MessageKind::kQuit, code}); }

 protected:
  // Moves system events into the queue; waits up to timeout_ms (0: no wait,
  // -1: forever) for the first one.
  virtual void PumpSystem(int timeout_ms) = 0;
  std::deque<Message> queue_;
  int presents_ = 0;
  std::vector<uint32_t> overlay_frame_;
  int overlay_frame_width_ = 0;
  std::function<void(const SDL_Event&)> event_observer_;
  PresentOptions present_options_;
};

}  // namespace marl::platform
