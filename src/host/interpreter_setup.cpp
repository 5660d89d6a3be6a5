// Set-up stages 1 and 2.
#include "host/interpreter_setup.h"

#include <ruby.h>

#include "graphics/bind_bitmap.h"
#include "graphics/bind_font.h"
#include "graphics/bind_graphics.h"
#include "host/game_frame.h"
#include "host/message_texts.h"
#include "input/kv_input.h"
#include "script/globals.h"
#include "script/image_decoder.h"
#include "script/builtin_saga.h"
#include "script/interpreter.h"
#include "types/register.h"

namespace marl::host {

void SetupStage1() {
  script::StartInterpreter();
  script::SetGcEndHook(RestartFrameTiming);
  script::EvalIgnoringErrors("$:.clear;$KCODE='U'");
  script::InstallImageDecoder();
  script::DefineDataFunctions();
  types::RegisterTable();
  types::RegisterColor();
  types::RegisterTone();
  types::RegisterRect();
  int state = 0;
  script::EvalString(script::SagaClassesText(), &state);
  if (state) rb_set_errinfo(Qnil);
}

void SetupStage2() {
  rb_define_class("MarlError", rb_eStandardError);
  script::DefineMessageFunctions();
  graphics::RegisterGraphicsModule();
  graphics::RegisterBitmap();
  graphics::RegisterFont(LoadMessageText(15));
  input::RegisterInputModule();
}

}  // namespace marl::host
