// Set-up stages 1 and 2.
#include "host/interpreter_setup.h"

#include <ruby.h>

#include <string>

#include "audio/bind_audio.h"
#include "audio/load_guard.h"
#include "graphics/bind_bitmap.h"
#include "graphics/bind_font.h"
#include "graphics/bind_graphics.h"
#include "graphics/bind_plane.h"
#include "graphics/bind_sprite.h"
#include "graphics/bind_tilemap.h"
#include "graphics/bind_viewport.h"
#include "graphics/bind_window.h"
#include "host/game_frame.h"
#include "host/message_texts.h"
#include "host/watchdog.h"
#include "image/image_loader.h"
#include "input/kv_input.h"
#include "platform/message_box.h"
#include "script/globals.h"
#include "script/bind_support.h"
#include "script/builtin_texts.h"
#include "script/interpreter.h"
#include "types/register.h"

namespace marl::host {

namespace {

// Loading music can take longer than the watchdog's limit: the Audio
// module disarms it around the load and re-arms it with a fresh count.
void SuspendWatchdogForLoad() {
  RunnerState& runner = RunnerState::Get();
  if (runner.active()) runner.Disarm();
}

void ResumeWatchdogAfterLoad() {
  RunnerState& runner = RunnerState::Get();
  if (!runner.active()) return;
  runner.Disarm();  // the elapsed count back to 0
  runner.Arm();
}

void ShowImageMessageBox(const std::string& title, const std::string& text, unsigned type) {
  platform::ShowMessageBox(nullptr, title, text, type);
}

}  // namespace

void InstallRuntimeImageSink() { image::SetImageMessageSink(ShowImageMessageBox); }

void SetupStage1() {
  InstallRuntimeImageSink();
  script::StartInterpreter();
  script::SetGcEndHook(CollectionEnded);
  script::EvalIgnoringErrors("$:.clear;$KCODE='U'");
  script::DefineDataFunctions();
  audio::SetLoadGuardHooks({SuspendWatchdogForLoad, ResumeWatchdogAfterLoad});
  audio::RegisterAudioModule();
  types::RegisterTable();
  types::RegisterColor();
  types::RegisterTone();
  types::RegisterRect();
  int state = 0;
  script::EvalString(script::SagaClassesText(), &state);
  if (state) rb_set_errinfo(Qnil);
}

bool SetupStage2() {
  // Scripts (or an editor's evaluations before the game) may have given
  // one of these names to something else, and defining the class then
  // raises; the start must fail cleanly instead of taking the process down.
  // (The font name is read first: no C++ object may live in the frame a
  // raise unwinds.)
  const std::string default_font = LoadMessageText(15);
  int state = 0;
  script::Protect(
      [](VALUE font) {
        script::DefineMarlError();
        script::DefineMessageFunctions();
        graphics::RegisterGraphicsModule();
        graphics::RegisterBitmap();
        graphics::RegisterFont(*reinterpret_cast<const std::string*>(font));
        graphics::RegisterViewport();
        graphics::RegisterSprite();
        graphics::RegisterPlane();
        graphics::RegisterWindow();
        graphics::RegisterTilemap();
        input::RegisterInputModule();
        return Qnil;
      },
      reinterpret_cast<VALUE>(&default_font), &state);
  if (state != 0) return false;
  // The utilities are plain Ruby over the classes above; a game can run
  // without them, so a failure here is not reported.
  script::EvalString(script::SagaUtilitiesText(), &state);
  if (state) rb_set_errinfo(Qnil);
  return true;
}

}  // namespace marl::host
