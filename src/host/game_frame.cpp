// CGameFrame: construction, the start-up sequence, message boxes, settings.
#include "host/game_frame.h"

#include <SDL.h>
#include <ruby.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "audio/kv_audio.h"
#include "engine/nx_sprite.h"
#include "engine/nx_surface.h"
#include "graphics/kv_font_list.h"
#include "graphics/kv_screen.h"
#include "graphics/kv_transition.h"
#include "graphics/live_objects.h"
#include "host/interpreter_setup.h"
#include "host/message_texts.h"
#include "host/processor_clock.h"
#include "host/script_error.h"
#include "host/script_runner.h"
#include "host/watchdog.h"
#include "input/input_recorder.h"
#include "input/kv_input.h"
#include "input/scripted_input.h"
#include "platform/clock.h"
#include "platform/key_state.h"
#include "platform/message_box.h"
#include "platform/settings_store.h"
#include "script/globals.h"
#include "script/interpreter.h"
#include "image/image_loader.h"
#include "resource/text_convert.h"
#include "script/win32api.h"

namespace marl::host {

const char kSettingsKeyPath[] = "Software\\Corvane\\Marl";

namespace {

CGameFrame* g_current = nullptr;
bool g_debug = false;

int FrameWideBox(const std::u16string& text, unsigned type) {
  if (g_current) return g_current->ShowBox(text, type);
  return platform::ShowMessageBox(nullptr, "Marl", resource::Utf16ToUtf8(text), type);
}

// Scripted keys reach the window as key messages, so that the accelerators
// (F1, F2, Alt+Enter) work from an input script too.
void PostScriptedKey(int vk, bool down) {
  if (!g_current || !g_current->window()) return;
  const bool alt = platform::Keys().IsDown(platform::kVkMenu);
  g_current->window()->PostMessage(
      {down ? platform::MessageKind::kKeyDown : platform::MessageKind::kKeyUp, vk, alt});
}

// A "shot" line of a replayed input list: the screen as it was last shown.
void WriteScriptedShot(const std::string& file) {
  if (!g_current || !g_current->screen()) return;
  if (!g_current->screen()->WriteScreenshot(file))
    std::fprintf(stderr, "marl: cannot write the screenshot %s\n", file.c_str());
}

// The image loaders' warnings (libpng's) as the frame's boxes, which pause
// the watchdog like every other box of the runtime, under the decoder's own
// titles.
void FrameImageMessage(const std::string& title, const std::string& text, unsigned type) {
  if (!g_current) {
    platform::ShowMessageBox(nullptr, title, text, type);
    return;
  }
  g_current->ShowBox(resource::Utf8ToUtf16(text), type, &title);
}

void FrameBoxDone() {
  if (g_current) g_current->FinishBox();
}

VALUE CheckResetKeyProtected(VALUE) {
  if (g_current) g_current->CheckResetKey();
  return Qnil;
}

}  // namespace

CGameFrame* CurrentFrame() { return g_current; }
bool DebugFlag() { return g_debug; }
void SetDebugFlag(bool flag) { g_debug = flag; }

void CollectionEnded(uint32_t duration_ms) {
  if (g_current && duration_ms > 1000.0 / g_current->frame_rate()) g_current->FrameReset();
}

CGameFrame::CGameFrame() {
  screen_ = std::make_unique<graphics::CKvScreen>();
  empty_surface_ = std::make_unique<engine::CNxSurface>(32);
  frozen_image_ = std::make_unique<engine::CNxSurface>(32);
  freeze_sprite_ = std::make_unique<engine::CNxSurfaceSprite>(screen_.get());
  input_ = std::make_unique<input::CKvInput>();
  input::SetCurrentInput(input_.get());
  font_list_ = std::make_unique<graphics::CKvFontList>();
  input::SetScriptedKeyListener(PostScriptedKey);
  input::SetScriptedShotListener(WriteScriptedShot);
  timing_base_ = platform::GetClock().NowMs();
  if (const char* limit = std::getenv("MARL_FRAME_LIMIT")) frame_limit_ = std::strtol(limit, nullptr, 10);
  // The audio system is process-wide; the frame's replaces any other.
  audio::SetCurrentAudio(std::make_unique<audio::CKvAudio>());
  g_current = this;
  graphics::SetCurrentGameHost(this);
  script::SetWideMessageBox(FrameWideBox, FrameBoxDone);
  image::SetImageMessageSink(FrameImageMessage);
}

CGameFrame::~CGameFrame() {
  stop_signals_.reset();  // before the window it closes
  if (window_ && screen_ && screen_->IsFullScreen()) screen_->SetFullScreen(false);
  // A game that ended by an error or by closing the window leaves its
  // objects alive; the screen below owns their engine nodes, so they are
  // disposed while it still exists (their Ruby shells stay, disposed).
  graphics::DisposeAllGameObjects();
  input::SetCurrentInput(nullptr);
  input::SetScriptedKeyListener(nullptr);
  input::SetScriptedShotListener(nullptr);
  empty_surface_.reset();
  frozen_image_.reset();
  freeze_sprite_.reset();
  input_.reset();
  screen_.reset();
  window_.reset();  // destroys the window
  // Last, so that the music plays until the window is gone and a capture
  // file is complete when the frame is.
  audio::SetCurrentAudio(nullptr);
  script::SetGameWindowHandle(0);
  script::SetWideMessageBox(nullptr, nullptr);
  InstallRuntimeImageSink();
  if (g_current == this) g_current = nullptr;
  if (graphics::CurrentGameHost() == this) graphics::SetCurrentGameHost(nullptr);
}

void CGameFrame::set_frame_rate(int rate) {
  frame_rate_ = rate < 10 ? 10 : rate > 120 ? 120 : rate;
}

int CGameFrame::StartUpChecks() {
  // The drawing loops need SSE2 (always present on x86-64, checked anyway so
  // that a build for another processor refuses cleanly).
#if defined(__x86_64__) || defined(__i386__)
  if (!__builtin_cpu_supports("sse2")) return 4;
#endif
  smooth_mode_ = DefaultSmoothMode(ProcessorClockMhz());
  if (!window_->headless()) {
    SDL_DisplayMode mode;
    int display = SDL_GetWindowDisplayIndex(window_->sdl_window());
    if (SDL_GetDesktopDisplayMode(display < 0 ? 0 : display, &mode) == 0 &&
        SDL_BITSPERPIXEL(mode.format) != 0 && SDL_BITSPERPIXEL(mode.format) < 16) {
      return 6;
    }
  }
  return 0;
}

bool CGameFrame::AttachWindow(std::unique_ptr<platform::Window> window) {
  window_ = std::move(window);
  caption_ = window_->Title().substr(0, 255);
  script::SetGameWindowHandle(1);
  if (!screen_->Attach(window_.get())) return false;
  screen_->SetBackgroundColor(0xFF000000);
  screen_->SetFullScreen(false);
  screen_->EnableTracking(false);
  return true;
}

int CGameFrame::RunGame(SDL_Window* window, const std::string& scripts, const std::string& archive) {
  const bool registered = SetupStage2();

  std::unique_ptr<platform::Window> adopted = platform::Window::Adopt(window, "Marl");
  if (!registered) {
    // An editor sharing the process replaced a class of the game library
    // ("Graphics = 1"): the game cannot start. The box names the error; the
    // window is taken over only so that it goes with the frame as always.
    if (adopted) caption_ = adopted->Title().substr(0, 255);
    window_ = std::move(adopted);
    char16_t text[1024];
    int position = 0;
    if (FormatScriptError(text, 1024, &position)) ShowWarningWide(text);
    rb_set_errinfo(Qnil);
    return 0;
  }
  if (!adopted) {
    ShowWarning(LoadMessageText(2));
    return 0;
  }
  if (!AttachWindow(std::move(adopted))) return 0;
  stop_signals_ = std::make_unique<platform::StopSignalWatch>(window_.get());
  // The player's --fullscreen.
  if (const char* full = std::getenv("MARL_FULLSCREEN"); full && std::strcmp(full, "1") == 0) {
    screen_->SetFullScreen(true);
  }

  if (int failed = StartUpChecks()) {
    ShowWarning(LoadMessageText(failed));
    return 0;
  }
  // The sound output: the desktop's sound device, or headless the null
  // output, or the capture file of MARL_AUDIO_CAPTURE.
  if (audio::CKvAudio* audio = audio::CurrentAudio();
      audio && !audio->Initialize(audio::CKvAudio::DefaultOptions())) {
    ShowWarning(LoadMessageText(7));
    return 0;
  }

  std::string input_error;
  if (!input::StartInputScriptFromEnvironment(&input_error) || !StartReplayOrRecord(&input_error)) {
    input::StopInputScript();
    ShowWarning(input_error);
    return 0;
  }
  if (const char* stats = std::getenv("MARL_STATS"); stats && stats[0] != '\0') {
    long period = kStatsPeriodFrames;
    if (const char* p = std::getenv("MARL_STATS_PERIOD"); p && std::strtol(p, nullptr, 10) > 0)
      period = std::strtol(p, nullptr, 10);
    if (!stats_.Open(stats, period)) {
      input::StopInputScript();
      ShowWarning(std::string(stats) + ": cannot write the frame statistics");
      return 0;
    }
  }

  screen_->Present(nullptr, 0, false);

  // The objects of the Graphics module.
  empty_surface_->Create(1, 1);
  frozen_image_->Create(screen_->width(), screen_->height());
  graphics::PrepareFreezeSprite(freeze_sprite_.get(), frozen_image_.get());

  active_ = window_->IsActive() ? 1 : 0;
  ReadAllSettings(kSettingsKeyPath);

  input::AdvanceFrame();  // the game's first frame begins
  int result = ScriptRunner(*this).Run(scripts, archive);

  // The player's --screenshot: the last frame the window showed.
  if (const char* shot = std::getenv("MARL_SCREENSHOT"); shot && shot[0] != '\0') {
    if (!screen_->WriteScreenshot(shot)) std::fprintf(stderr, "marl: cannot write the screenshot %s\n", shot);
  }

  WriteAllSettings(kSettingsKeyPath);
  input::StopInputScript();
  input::StopSessionRecording();
  return result;
}

// A replayed list's "seed" line seeds Ruby's rand and its "end" line ends
// the game where the recorded one was closed; a recorded session (the
// player's --record, MARL_RECORD) gets a fresh seed, written into its record.
// Either way the seed is set before the first section runs, so that the
// replay draws the same random numbers on the same frames.
bool CGameFrame::StartReplayOrRecord(std::string* error) {
  const char* record = std::getenv("MARL_RECORD");
  const bool wants_record = record && record[0] != '\0';
  uint64_t seed = 0;
  bool seeded = false;
  if (input::InputScriptActive()) {
    const input::InputScriptSettings settings = input::InputScriptSettingsOfList();
    seeded = settings.has_seed;
    seed = settings.seed;
    if (settings.end_after_updates > 0 && frame_limit_ == 0) frame_limit_ = settings.end_after_updates;
    if (wants_record) std::fprintf(stderr, "marl: a replayed session is not recorded (MARL_RECORD ignored)\n");
  } else if (wants_record) {
    std::random_device device;
    seed = (uint64_t{device()} << 32) | device();
    if (!input::StartSessionRecording(record, seed, error)) return false;
    seeded = true;
  }
  if (seeded) script::EvalIgnoringErrors("srand(" + std::to_string(seed) + ")");
  return true;
}

int CGameFrame::ShowMessage(const std::string& text, unsigned type) {
  return ShowMessageWide(resource::Utf8ToUtf16(text), type);
}

int CGameFrame::ShowBox(const std::u16string& text, unsigned type, const std::string* title) {
  RunnerState& runner = RunnerState::Get();
  box_runner_active_ = runner.active();
  box_was_armed_ = box_runner_active_ ? runner.Pause() : false;
  if (screen_) screen_->PrepareForDialog();
  const std::string caption = resource::Utf16ToUtf8(resource::Utf8ToUtf16(caption_, 255));
  int answer = platform::ShowMessageBox(window_ ? window_->sdl_window() : nullptr, title ? *title : caption,
                                        resource::Utf16ToUtf8(text), type);
  if (screen_) screen_->UpdateWindow();
  if (input_) input_->FrameStep();
  return answer;
}

void CGameFrame::FinishBox() {
  // When F12 is held this raises and the armed flag stays cleared.
  CheckResetKey();
  if (box_runner_active_) RunnerState::Get().Restore(box_was_armed_);
}

int CGameFrame::ShowMessageWide(const std::u16string& text, unsigned type) {
  int answer = ShowBox(text, type);
  // Host code is not running inside the interpreter, so the reset exception
  // is raised and caught right here: the game is ending anyway.
  int state = 0;
  script::Protect(CheckResetKeyProtected, Qnil, &state);
  if (state) {
    rb_set_errinfo(Qnil);
  } else if (box_runner_active_) {
    RunnerState::Get().Restore(box_was_armed_);
  }
  return answer;
}

int CGameFrame::ShowWarning(const std::string& text) {
  return ShowMessage(text, platform::kMbOk | platform::kMbIconWarning);
}

int CGameFrame::ShowWarningWide(const std::u16string& text) {
  return ShowMessageWide(text, platform::kMbOk | platform::kMbIconWarning);
}

void CGameFrame::ReadSettings(const std::string& key_path) {
  if (auto v = platform::SettingsStore::User().GetDword(key_path, "SmoothMode")) {
    smooth_mode_ = static_cast<int>(*v);
  }
}

void CGameFrame::WriteSettings(const std::string& key_path) {
  platform::SettingsStore::User().SetDword(key_path, "SmoothMode", static_cast<uint32_t>(smooth_mode_));
}

void CGameFrame::ReadAllSettings(const std::string& key_path) {
  ReadSettings(key_path);
  screen_->ReadSettings(key_path);
  input_->ReadSettings(key_path);
  // The audio system reads the same two values its own way; the frame keeps
  // them too, for the settings dialog.
  SoundSettings sound = sound_settings_;
  ReadSoundSettings(key_path, &sound);
  StoreSoundSettings(sound);
}

void CGameFrame::WriteAllSettings(const std::string& key_path) {
  WriteSettings(key_path);
  screen_->WriteSettings(key_path);
  input_->WriteSettings(key_path);
  if (audio::CKvAudio* audio = audio::CurrentAudio()) {
    audio->SaveSettings(key_path);
  } else {
    WriteSoundSettings(key_path, sound_settings_);
  }
}

void CGameFrame::StoreSoundSettings(const SoundSettings& settings) {
  // The audio system's settings record, which its channels read at every
  // volume change and timer tick: a change is heard within one tick.
  sound_settings_ = settings;
  if (audio::CKvAudio* audio = audio::CurrentAudio()) {
    audio->settings().play_music = settings.play_music;
    audio->settings().play_sound = settings.play_sound;
  }
}

}  // namespace marl::host
