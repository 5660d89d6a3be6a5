// The script runner and its reset loop.
#include "host/script_runner.h"

#include <ruby.h>

#include <cstdio>
#include <string>

#include "graphics/kv_screen.h"
#include "graphics/live_objects.h"
#include "host/game_frame.h"
#include "host/message_texts.h"
#include "host/script_error.h"
#include "host/watchdog.h"
#include "input/scripted_input.h"
#include "platform/key_state.h"
#include "resource/archive.h"
#include "script/call_cache.h"
#include "script/globals.h"
#include "script/interpreter.h"
#include "resource/text_convert.h"

namespace marl::host {

const char kRunCleanUpLine[] =
    "Graphics._reset;Input.update;Audio.me_stop;Audio.se_stop;Audio.bgm_stop;Audio.bgs_stop;GC.start;";

namespace {

// Loads the sections; Ruby 3.1 inflates to binary strings, so the text is
// marked as the UTF-8 source it is.
const char kLoadScripts[] =
    "$MARL_SCRIPTS = load_data(scripts_fname);"
    "$MARL_SCRIPTS.each { |s| s[3,0] = Zlib::Inflate.inflate(s[2]).force_encoding('UTF-8') };"
    "$MARL_SCRIPTS.size";

}  // namespace

void ScriptRunner::ShowRunnerMessage(int number) {
  std::u16string text = resource::Utf8ToUtf16(LoadMessageText(number), 1023);
  frame_.screen()->SetVisible(false);
  frame_.screen()->Present(nullptr, 0, false);
  frame_.ShowWarningWide(text);
}

void ScriptRunner::CleanUpRun() {
  // Every live game object is disposed, class by class; then the screen,
  // input and audio are reset (the ME first, which hands back to the BGM,
  // then the BGM) and the garbage collector runs.
  graphics::DisposeAllGameObjects();
  // The next run defines the game's classes anew; the interpreter's cache of
  // calls made from C would otherwise keep this run's classes, and all they
  // hold, alive.
  script::ForgetGlobalCallCache();
  script::EvalIgnoringErrors(kRunCleanUpLine);
  // The freed pictures' memory is left to the allocator, which gives it to
  // the next run's pictures. Handing it back to the system here (malloc_trim)
  // cost 5 ms, and the next run paid again for every page it touched.
}

int ScriptRunner::Run(const std::string& scripts_file, const std::string& archive_file) {
  RunnerState& runner = RunnerState::Get();
  runner.SetActive(true);

  int result = 0;
  if (!resource::OpenGameArchive(archive_file)) {
    ShowRunnerMessage(8);
    runner.StopWatchdog();
    return 0;
  }
  runner.StartWatchdog();
  script::EvalIgnoringErrors("Graphics._reset");

  for (;;) {
    bool reset = false;
    result = RunOnce(scripts_file, archive_file, &reset);
    if (!reset) break;
  }

  runner.StopWatchdog();
  resource::CloseGameArchive();
  return result;
}

ScriptRunner::Start ScriptRunner::WaitForResetKeyRelease() {
  // Keep the screen and the message loop alive while F12 is held. An
  // exception another thread sends meanwhile (exit, say) ends the game as
  // it would end a section.
  while (platform::Keys().IsDown(platform::kVkF12)) {
    frame_.DrawPhase();
    bool go_on = frame_.WaitPhase();
    input::AdvanceFrame();
    if (frame_.TakeInterruptedJump()) return Start::kInterrupted;
    if (!go_on) return Start::kClosed;
  }
  return Start::kReleased;
}

ScriptRunner::Sections ScriptRunner::RunSections(const std::string& scripts_file,
                                                 const std::string& archive_file) {
  RunnerState& runner = RunnerState::Get();
  int state = 0;
  VALUE holder = script::EvalWithFileName("scripts_fname = ''", "", &state);
  if (state) return Sections::kFailed;
  if (!RB_TYPE_P(holder, T_STRING)) return Sections::kEnded;
  std::string utf8 = resource::AnsiToUtf8(scripts_file);
  rb_str_cat(holder, utf8.data(), static_cast<long>(utf8.size()));

  if (!archive_file.empty()) script::SetArchiveFallback(false);
  VALUE count = script::EvalWithFileName(kLoadScripts, "", &state);
  script::SetArchiveFallback(true);
  if (state) return Sections::kUnreadable;
  const long sections = FIXNUM_P(count) ? FIX2LONG(count) : 0;

  for (long i = 0; i < sections; ++i) {
    char expr[64];
    snprintf(expr, sizeof expr, "'Section%%03d' %% %ld", i);
    VALUE file = script::EvalWithFileName(expr, "", &state);
    if (state) return Sections::kFailed;
    if (!RB_TYPE_P(file, T_STRING)) break;
    snprintf(expr, sizeof expr, "$MARL_SCRIPTS[%ld][3]", i);
    VALUE text = script::EvalWithFileName(expr, "", &state);
    if (state) return Sections::kFailed;
    if (!RB_TYPE_P(text, T_STRING)) break;

    std::string source(RSTRING_PTR(text), RSTRING_LEN(text));
    std::string file_name(RSTRING_PTR(file), RSTRING_LEN(file));
    runner.Arm();
    script::EvalWithFileName(source, file_name, &state);
    runner.Disarm();
    if (state) return Sections::kFailed;
  }
  return Sections::kEnded;
}

int ScriptRunner::RunOnce(const std::string& scripts_file, const std::string& archive_file,
                          bool* reset) {
  *reset = false;
  bool failed = false;
  switch (WaitForResetKeyRelease()) {
    case Start::kClosed:
      return 0;
    case Start::kInterrupted:
      failed = true;
      break;
    case Start::kReleased:
      switch (RunSections(scripts_file, archive_file)) {
        case Sections::kUnreadable:
          ShowRunnerMessage(11);
          return 0;
        case Sections::kFailed:
          failed = true;
          break;
        case Sections::kEnded:
          break;
      }
      break;
  }

  if (failed) {
    VALUE type = script::EvalIgnoringErrors("$!.type.to_s");
    std::string type_name = RB_TYPE_P(type, T_STRING) ? std::string(RSTRING_PTR(type), RSTRING_LEN(type)) : "";
    if (type_name == "Reset") {
      // Forget the exception: the next reset's exception would take it as
      // its cause, and a chain of every earlier run's exception (and class)
      // would grow with each press of F12.
      rb_set_errinfo(Qnil);
      *reset = true;
    } else if (type_name == "Hangup") {
      ShowRunnerMessage(12);
      return 0;
    } else {
      char16_t buffer[1024];
      int position = 0;
      if (FormatScriptError(buffer, 1024, &position)) {
        frame_.screen()->SetVisible(false);
        frame_.screen()->Present(nullptr, 0, false);
        frame_.ShowWarningWide(buffer);
      } else if (frame_.screen()->IsFullScreen()) {
        frame_.screen()->SetFullScreen(false);
      }
      return position;
    }
  }

  CleanUpRun();
  return 0;
}

}  // namespace marl::host
