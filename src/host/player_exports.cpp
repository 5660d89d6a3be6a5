// The player family of exported entry points.
#include <ruby.h>

#include "audio/kv_audio.h"
#include "host/game_frame.h"
#include "host/interpreter_setup.h"
#include "host/watchdog.h"
#include "marl/marl.h"
#include "script/interpreter.h"

namespace {
void* g_module_handle = nullptr;
}

extern "C" {

MARL_API void MarlInitialize(void* module_handle) {
  marl::host::SetupStage1();
  g_module_handle = module_handle;
}

MARL_API void MarlFinalize(void) { marl::host::RunnerState::Get().Restore(false); }

MARL_API int32_t MarlGameMain(struct SDL_Window* window, const char* scripts_file,
                              const char* archive_file) {
  using namespace marl;
  // If the host never called MarlInitialize, stage 1 runs here, so a game can start either way.
  if (!script::InterpreterStarted()) host::SetupStage1();
  VALUE debug = script::EvalIgnoringErrors("$DEBUG");
  // $DEBUG is read once, before the game starts, and kept as the process-wide flag.
  host::SetDebugFlag(debug == Qtrue);
  int32_t result;
  {
    // The inner scope makes the frame's destructor run before the result is returned, so the
    // window, screen and input are released first.
    host::CGameFrame frame;
    result = frame.RunGame(window, scripts_file ? scripts_file : "", archive_file ? archive_file : "");
  }
  return result;
}

MARL_API int32_t MarlAudioInitialize(struct SDL_Window*) {
  // The sound device is the desktop's, not the window's: the window is not
  // needed to open it.
  using namespace marl;
  // The previous audio system is released before the new one initialises, so the two never hold
  // the device at the same time.
  audio::SetCurrentAudio(nullptr);
  auto system = std::make_unique<audio::CKvAudio>();
  const bool ok = system->Initialize(audio::CKvAudio::DefaultOptions());
  // The new system is installed even when Initialize fails. In that case only the return value, 0,
  // reports the failure.
  audio::SetCurrentAudio(std::move(system));
  return ok ? 1 : 0;
}

MARL_API void MarlAudioFinalize(void) { marl::audio::SetCurrentAudio(nullptr); }

}  // extern "C"
