// The script module Audio: bgm_play, bgm_stop, bgm_fade, bgs_*, me_* and
// se_play, se_stop. Each checks its arguments, finds and reads the file,
// and calls the current audio system; without one only the checks run.
#include <ruby.h>

#include <cerrno>
#include <new>
#include <string>

#include "audio/bind_audio.h"
#include "audio/kv_audio.h"
#include "audio/load_guard.h"
#include "audio/sound_file.h"
#include "script/bind_support.h"

namespace marl::audio {

namespace {

// Set by SetLoadGuardHooks; PlayFile calls suspend before and resume after each BGM, BGS or ME
// play, and calls each hook only when it is set.
LoadGuardHooks g_hooks;

enum class Channel { kBgm, kBgs, kMe, kSe };

// Everything with a C++ destructor lives in here, so it is gone before the
// binding raises. False when the file cannot be found or read.
bool PlayFile(Channel channel, const std::string& name, int volume, int pitch) {
  SoundFile file;
  try {
    // A file that cannot be found or read makes PlayFile return false, and Play then raises ENOENT
    // naming it.
    if (!ReadSoundFile(name, &file)) return false;
  } catch (const std::bad_alloc&) {
    // The bad_alloc is caught here, before the load hooks run, so a suspend never goes without its
    // resume.
    return true;  // there, but too large to hold: it plays nothing
  }
  // Sound effects are not wrapped by the hooks; only the three music channels are.
  const bool music_load = channel != Channel::kSe;
  if (music_load && g_hooks.suspend) g_hooks.suspend();
  // Without a current audio system the file is still read, so a script still gets ENOENT for a
  // missing name.
  if (CKvAudio* audio = CurrentAudio()) {
    switch (channel) {
      case Channel::kBgm:
        audio->BgmPlay(file.identity, file.bytes, volume, pitch);
        break;
      case Channel::kBgs:
        audio->BgsPlay(file.identity, file.bytes, volume, pitch);
        break;
      case Channel::kMe:
        audio->MePlay(file.identity, file.bytes, volume, pitch);
        break;
      case Channel::kSe:
        audio->SePlay(file.identity, file.bytes, volume, pitch);
        break;
    }
  }
  if (music_load && g_hooks.resume) g_hooks.resume();
  return true;
}

bool PlayName(Channel channel, VALUE name, int volume, int pitch) {
  return PlayFile(channel, std::string(RSTRING_PTR(name), RSTRING_LEN(name)), volume, pitch);
}

// Takes one to three arguments: the name, then volume and pitch, each 100 when left out;
// bgm_play("x", 80) plays at volume 80 and pitch 100.
VALUE Play(Channel channel, int argc, VALUE* argv) {
  script::CheckArgumentCount(argc, 1, 3);
  VALUE name = argv[0];
  script::CheckKind(name, rb_cString);
  const int volume = argc > 1 ? script::ToInt32(argv[1]) : 100;
  const int pitch = argc > 2 ? script::ToInt32(argv[2]) : 100;
  // The raise comes after PlayFile has returned, so its SoundFile and string have already been
  // destroyed when Ruby unwinds the stack.
  if (!PlayName(channel, name, volume, pitch)) rb_syserr_fail_str(ENOENT, name);
  return Qnil;
}

VALUE BgmPlay(int argc, VALUE* argv, VALUE) { return Play(Channel::kBgm, argc, argv); }
VALUE BgsPlay(int argc, VALUE* argv, VALUE) { return Play(Channel::kBgs, argc, argv); }
VALUE MePlay(int argc, VALUE* argv, VALUE) { return Play(Channel::kMe, argc, argv); }
VALUE SePlay(int argc, VALUE* argv, VALUE) { return Play(Channel::kSe, argc, argv); }

// With no current audio system the stop functions do nothing and return nil.
VALUE BgmStop(VALUE) {
  if (CKvAudio* audio = CurrentAudio()) audio->BgmStop();
  return Qnil;
}
VALUE BgsStop(VALUE) {
  if (CKvAudio* audio = CurrentAudio()) audio->BgsStop();
  return Qnil;
}
VALUE MeStop(VALUE) {
  if (CKvAudio* audio = CurrentAudio()) audio->MeStop();
  return Qnil;
}
VALUE SeStop(VALUE) {
  if (CKvAudio* audio = CurrentAudio()) audio->SeStop();
  return Qnil;
}

VALUE BgmFade(VALUE, VALUE time) {
  // The time is converted before the audio system is looked up, so a bad argument raises even when
  // there is no audio.
  const int ms = script::ToInt32(time);
  if (CKvAudio* audio = CurrentAudio()) audio->BgmFade(ms);
  return Qnil;
}
VALUE BgsFade(VALUE, VALUE time) {
  const int ms = script::ToInt32(time);
  if (CKvAudio* audio = CurrentAudio()) audio->BgsFade(ms);
  return Qnil;
}
VALUE MeFade(VALUE, VALUE time) {
  const int ms = script::ToInt32(time);
  if (CKvAudio* audio = CurrentAudio()) audio->MeFade(ms);
  return Qnil;
}

}  // namespace

void SetLoadGuardHooks(const LoadGuardHooks& hooks) { g_hooks = hooks; }
const LoadGuardHooks& GetLoadGuardHooks() { return g_hooks; }

// Play functions take a variable argument list (arity -1), stop functions none and fade functions
// exactly one, the time in milliseconds.
void RegisterAudioModule() {
  VALUE m = rb_define_module("Audio");
  rb_define_module_function(m, "bgm_play", RUBY_METHOD_FUNC(BgmPlay), -1);
  rb_define_module_function(m, "bgm_stop", RUBY_METHOD_FUNC(BgmStop), 0);
  rb_define_module_function(m, "bgm_fade", RUBY_METHOD_FUNC(BgmFade), 1);
  rb_define_module_function(m, "bgs_play", RUBY_METHOD_FUNC(BgsPlay), -1);
  rb_define_module_function(m, "bgs_stop", RUBY_METHOD_FUNC(BgsStop), 0);
  rb_define_module_function(m, "bgs_fade", RUBY_METHOD_FUNC(BgsFade), 1);
  rb_define_module_function(m, "me_play", RUBY_METHOD_FUNC(MePlay), -1);
  rb_define_module_function(m, "me_stop", RUBY_METHOD_FUNC(MeStop), 0);
  rb_define_module_function(m, "me_fade", RUBY_METHOD_FUNC(MeFade), 1);
  rb_define_module_function(m, "se_play", RUBY_METHOD_FUNC(SePlay), -1);
  rb_define_module_function(m, "se_stop", RUBY_METHOD_FUNC(SeStop), 0);
}

}  // namespace marl::audio
