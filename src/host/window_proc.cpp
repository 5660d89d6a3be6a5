// The game window's message handling: the window procedure, the message
// pump with the accelerators, and the title with the frame rate.
#include <cstdio>

#include "audio/kv_audio.h"
#include "graphics/kv_screen.h"
#include "host/game_frame.h"
#include "host/game_property.h"
#include "host/message_texts.h"
#include "input/kv_input.h"
#include "platform/clock.h"

namespace marl::host {

using platform::Message;
using platform::MessageKind;

int CGameFrame::WindowProc(const Message& m) {
  switch (m.kind) {
    case MessageKind::kPaint:
    case MessageKind::kEraseBackground:
      screen_->Present(nullptr, 0, false);
      return 0;
    case MessageKind::kClose:
      // The window stays; the quit message ends the game at the next update.
      screen_->SetFullScreen(false);
      window_->PostQuit(0);
      return 0;
    case MessageKind::kActivateApp:
      active_ = m.param != 0 ? 1 : 0;
      if (input_) input_->Clear();
      return 0;
    case MessageKind::kSetCursor:
      if (window_->IsActive() && screen_->IsFullScreen()) {
        window_->SetCursorVisible(false);
        cursor_hidden_ = true;
        return 1;
      }
      last_cursor_move_ = platform::GetClock().NowMs();
      if (cursor_hidden_) {
        window_->SetCursorVisible(true);
        cursor_hidden_ = false;
      }
      return 0;
    case MessageKind::kCommand:
      if ((m.param & 0xFFFF) == kCmdFullScreen) {
        uint32_t now = platform::GetClock().NowMs();
        if (!fullscreen_switched_once_ || now - last_fullscreen_switch_ >= 1000) {
          screen_->SetFullScreen(!screen_->IsFullScreen());
          last_fullscreen_switch_ = platform::GetClock().NowMs();
          fullscreen_switched_once_ = true;
        }
      } else if ((m.param & 0xFFFF) == kCmdShowRate) {
        if (DebugFlag()) show_rate_in_title_ = show_rate_in_title_ ? 0 : 1;
      }
      return 0;
    case MessageKind::kSysCommand:
      if ((m.param & 0xFFFF) == kCmdSettings) {
        screen_->PrepareForDialog();
        CGameProperty property;
        property.ShowSettings(*this);
        // The key that closed the dialog does not count as a new press.
        if (input_) input_->FrameStep();
        return 0;
      }
      if ((m.param & 0xFFF0) == platform::kScKeyMenu || (m.param & 0xFFF0) == platform::kScScreenSave) {
        return 1;
      }
      return 0;
    default:
      return 0;
  }
}

int CGameFrame::PumpMessage() {
  // The audio system's 50 ms timer runs whenever messages are pumped, like
  // a window timer: fades, deferred music starts, the ME's end.
  audio::CKvAudio::UpdateAll();
  if (!window_->HasMessage()) return 1;
  Message m = window_->GetMessage();
  if (m.kind == MessageKind::kQuit) return 0;
  if (m.kind == MessageKind::kKeyDown) {
    if (const Accelerator* a = FindAccelerator(m.param, m.alt)) {
      m = Message{a->system_command ? MessageKind::kSysCommand : MessageKind::kCommand, a->command};
    }
  }
  WindowProc(m);
  return 1;
}

void CGameFrame::InvalidateWindow() {
  if (window_) window_->PostMessage({MessageKind::kPaint});
}

void CGameFrame::ShowCursor() {
  if (!window_) return;
  window_->SetCursorVisible(true);
  cursor_hidden_ = false;
  last_cursor_move_ = platform::GetClock().NowMs();
}

std::string TitleWithRate(const std::string& caption, bool show_rate, int measured_rate) {
  if (!show_rate || measured_rate == -1) return caption;
  char rate[64];
  std::snprintf(rate, sizeof rate, " - %d FPS", (measured_rate + 500) / 1000);
  return caption + rate;
}

void CGameFrame::UpdateTitle() {
  const std::string title = TitleWithRate(caption_, show_rate_in_title_ != 0, measured_rate_);
  // Set only when it changed, so that the title does not flicker.
  if (title != window_->Title()) window_->SetTitle(title);
}

}  // namespace marl::host
