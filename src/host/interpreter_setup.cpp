// Set-up stages 1 and 2.
#include "host/interpreter_setup.h"

#include <ruby.h>

#include "audio/bind_audio.h"
#include "audio/load_guard.h"
#include "graphics/bind_bitmap.h"
#include "graphics/bind_font.h"
#include "graphics/bind_graphics.h"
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
  // The watchdog is disarmed only while a runner is active. Loads that happen outside a running
  // game leave it alone.
  RunnerState& runner = RunnerState::Get();
  if (runner.active()) runner.Disarm();
}

void ResumeWatchdogAfterLoad() {
  RunnerState& runner = RunnerState::Get();
  if (!runner.active()) return;
  // Disarm followed by Arm restarts the count, so the time the load took is not charged to the
  // next check.
  runner.Disarm();  // the elapsed count back to 0
  runner.Arm();
}

void ShowImageMessageBox(const std::string& title, const std::string& text, unsigned type) {
  platform::ShowMessageBox(nullptr, title, text, type);
}

}  // namespace

void InstallRuntimeImageSink() { image::SetImageMessageSink(ShowImageMessageBox); }

void SetupStage1() {
  // The image sink is installed before the interpreter starts, so decoder messages have somewhere
  // to go from the first load.
  InstallRuntimeImageSink();
  script::StartInterpreter();
  script::SetGcEndHook(RestartFrameTiming);
  // `$:.clear` empties Ruby's load path, and `$KCODE='U'` sets the UTF-8 code mode.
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
  // A failure in the game-data classes is dropped and $! is cleared, so the error does not leak
  // into later evaluations.
  if (state) rb_set_errinfo(Qnil);
}

void SetupStage2() {
  script::DefineMarlError();
  script::DefineMessageFunctions();
  graphics::RegisterGraphicsModule();
  graphics::RegisterBitmap();
  // The font class gets the face name from message text 15.
  graphics::RegisterFont(LoadMessageText(15));
  input::RegisterInputModule();
}

}  // namespace marl::host
