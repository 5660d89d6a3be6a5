// CGameFrame: the main frame object of a running game.
//
// It exists for the duration of MarlGameMain, owns the window, the screen,
// the input object and the frame timing state, runs the start-up sequence
// (RunGame), shows the runtime's message boxes and handles the window's
// messages. Ruby bindings reach it through CurrentFrame().
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "graphics/game_host.h"
#include "host/frame_stats.h"
#include "host/sound_settings.h"
#include "platform/stop_signals.h"
#include "platform/window.h"

struct SDL_Window;

namespace marl::graphics {
class CKvFontList;
class CKvScreen;
}
namespace marl::engine {
class CNxSurface;
class CNxSurfaceSprite;
}
namespace marl::input {
class CKvInput;
}

namespace marl::host {

extern const char kSettingsKeyPath[];  // "Software\Corvane\Marl"

class CGameFrame final : public graphics::GameHost {
 public:
  CGameFrame();
  ~CGameFrame() override;
  CGameFrame(const CGameFrame&) = delete;
  CGameFrame& operator=(const CGameFrame&) = delete;

  // The start-up sequence; returns the script runner's result or 0.
  int RunGame(SDL_Window* window, const std::string& scripts, const std::string& archive);
  // Takes the window over and attaches the screen to it (black background,
  // windowed, every frame repainted whole). False when the screen cannot
  // attach.
  bool AttachWindow(std::unique_ptr<platform::Window> window);

  // --- Message boxes (they pause the watchdog and check the reset key) ---
  int ShowMessage(const std::string& text, unsigned type);
  int ShowMessageWide(const std::u16string& text, unsigned type);
  int ShowWarning(const std::string& text);
  int ShowWarningWide(const std::u16string& text);
  // The two halves of a box shown for a script: ShowBox never raises;
  // FinishBox checks the reset key (may raise) and re-arms the watchdog.
  // Boxes carry the game's caption as their title unless one is given (the
  // image decoder's boxes have titles of their own).
  int ShowBox(const std::u16string& text, unsigned type, const std::string* title = nullptr);
  void FinishBox();

  void ReadSettings(const std::string& key_path);
  void WriteSettings(const std::string& key_path);
  // All five persisted settings, in their owners' order: the frame's smooth
  // mode, the screen's wait for the vertical blank, the input's button
  // assignment, then the two sound settings.
  void ReadAllSettings(const std::string& key_path);
  void WriteAllSettings(const std::string& key_path);

  // PlayMusic and PlaySound. StoreSoundSettings is the one call through
  // which they reach the running game (the settings dialog's OK, the start
  // of the game); the audio system takes them from there.
  const SoundSettings& sound_settings() const { return sound_settings_; }
  void StoreSoundSettings(const SoundSettings& settings);

  // --- Window (message loop) ---
  // Handles one message; returns its result.
  int WindowProc(const platform::Message& m);
  // 0 when the quit message was taken, else 1.
  int PumpMessage();
  void UpdateTitle();
  // The whole window is repainted at the next message.
  void InvalidateWindow();
  // Shows the mouse cursor (for the settings dialog) until it rests again.
  void ShowCursor();
  // Counts one frame of the game towards the player's frame limit; false
  // when the limit is reached.
  bool CountFrame();

  // --- Frame timing (the Graphics module) ---
  bool UpdateFrame() override;
  void FrameReset() override;
  void DrawPhase() override;
  // False when the window was closed (the quit message arrived). The wait
  // serves the interpreter's interrupts as they come (other threads, trapped
  // signals, Thread#raise); when one raises, the wait ends at once and the
  // exception is kept for TakeInterruptedJump.
  bool WaitPhase();
  // The interpreter's jump state of an exception caught during the last
  // wait phase (its exception in $!), or 0; the state is cleared.
  int TakeInterruptedJump();
  void StepInput() override;
  int frame_rate() const override { return frame_rate_; }
  void set_frame_rate(int rate) override;
  int frame_count() const override { return frame_count_; }
  void set_frame_count(int count) override { frame_count_ = count; }
  int smooth_mode() const { return smooth_mode_; }
  void set_smooth_mode(int mode) { smooth_mode_ = mode; }
  void set_active(bool active) { active_ = active ? 1 : 0; }
  bool active() const { return active_ != 0; }
  uint32_t timing_base() const { return timing_base_; }

  // Raises the reset exception when F12 is held (a Ruby raise: call it only
  // with no C++ object alive on the stack that needs destruction).
  void CheckResetKey();

  graphics::CKvScreen* screen() const override { return screen_.get(); }
  // The 1 × 1 surface sprites show until they get a bitmap, the capture of
  // Graphics.freeze and the sprite that shows it above everything.
  engine::CNxSurface* empty_surface() const override { return empty_surface_.get(); }
  engine::CNxSurface* frozen_image() const override { return frozen_image_.get(); }
  engine::CNxSurfaceSprite* freeze_sprite() const override { return freeze_sprite_.get(); }
  input::CKvInput* input() const { return input_.get(); }
  graphics::CKvFontList* font_list() const override { return font_list_.get(); }
  platform::Window* window() const { return window_.get(); }
  const std::string& caption() const { return caption_; }
  int measured_rate() const { return measured_rate_; }
  bool show_rate_in_title() const { return show_rate_in_title_ != 0; }

 private:
  int StartUpChecks();
  bool StartReplayOrRecord(std::string* error);
  // Waits for a message, the time-out (0: none) or an interrupt of the
  // interpreter, then serves pending interrupts; false when one raised.
  bool WaitWithoutInterpreterLock(uint32_t timeout_ms);
  // Runs the interpreter's pending interrupts under protection; false (and
  // the state kept) when one raised.
  bool ServeInterrupts(bool yield);
  void ShowRunnerMessage(int number);
  friend class ScriptRunner;

  std::unique_ptr<platform::Window> window_;
  // SIGTERM and SIGINT close the window while the game runs.
  std::unique_ptr<platform::StopSignalWatch> stop_signals_;
  std::string caption_;
  int frame_rate_ = 40;
  int frame_count_ = 0;
  // The player's --frames (MARL_FRAME_LIMIT), or the end of a replayed
  // record: the game ends after this many updates; 0 for never.
  long frame_limit_ = 0;
  long updates_ = 0;  // frames counted so far (updates and settings-dialog frames)
  // The player's --stats (MARL_STATS): a line every 400 frames, 10 seconds
  // at the default rate, or every MARL_STATS_PERIOD frames.
  static constexpr long kStatsPeriodFrames = 400;
  FrameStats stats_;
  int active_ = 1;
  uint32_t timing_base_ = 0;
  int frames_in_window_ = 0;
  int skipped_presents_ = 0;
  int measured_rate_ = -1;
  int show_rate_in_title_ = 0;
  uint32_t last_cursor_move_ = 0;
  uint32_t last_fullscreen_switch_ = 0;
  bool fullscreen_switched_once_ = false;
  bool cursor_hidden_ = false;
  std::unique_ptr<graphics::CKvScreen> screen_;
  std::unique_ptr<engine::CNxSurface> empty_surface_;
  std::unique_ptr<engine::CNxSurface> frozen_image_;
  // A child of the screen; deleted before the screen, which would otherwise
  // delete it as one of its children.
  std::unique_ptr<engine::CNxSurfaceSprite> freeze_sprite_;
  std::unique_ptr<input::CKvInput> input_;
  std::unique_ptr<graphics::CKvFontList> font_list_;
  int smooth_mode_ = 0;
  SoundSettings sound_settings_;
  bool box_runner_active_ = false;
  bool box_was_armed_ = false;
  int interrupted_jump_ = 0;
};

// The window title: the caption, followed by " - N FPS" when the rate is
// shown and one was measured (thousandths rounded to whole frames).
std::string TitleWithRate(const std::string& caption, bool show_rate, int measured_rate);

// The frame of the running game, or null.
CGameFrame* CurrentFrame();

// The process-wide debug flag ($DEBUG was true when the game started).
bool DebugFlag();
void SetDebugFlag(bool flag);

// Told the duration of every garbage collection: a collection longer than
// one frame period restarts the frame timing of the current frame, if any,
// so that the game does not race to catch up with the time it took. Shorter
// ones, which Ruby runs many times a second, leave the timing alone.
void CollectionEnded(uint32_t duration_ms);

}  // namespace marl::host
