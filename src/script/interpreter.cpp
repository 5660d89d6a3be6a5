// Interpreter start-up and protected evaluation.
//
// The interpreter is Ruby 3.1. It is started with the options a plain
// "ruby --disable-gems -e ''" would get, so encodings and the standard load
// path are set up; Zlib is required while the load path still exists, and
// the set-up line of stage 1 empties it afterwards.
#include "script/interpreter.h"

#include <ruby/debug.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/clock.h"
#include "script/compat.h"
#include "script/hangup.h"
#include "script/win32api.h"

extern "C" void ruby_init_stack(volatile VALUE*);

#if defined(__SANITIZE_ADDRESS__)
#define MARL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MARL_ASAN 1
#endif
#endif
#if defined(MARL_ASAN)
extern "C" void __asan_handle_no_return(void);
#endif

namespace marl::script {

namespace {

// The interpreter unwinds with a jump that AddressSanitizer does not see, so
// the frames it jumped over keep their poisoned guard zones on the stack.
// Once an exception has been caught, those zones are stale: clear them, or
// the next frames that reuse that stack would be reported as overflows.
inline void ForgetUnwoundFrames() {
#if defined(MARL_ASAN)
  __asan_handle_no_return();
#endif
}

constexpr char kScriptName[] = "marl";
constexpr char kHostFramePrefix[] = "marl:in `";
constexpr long kHostFramePrefixLength = sizeof(kHostFramePrefix) - 1;
constexpr char kInternalFramePrefix[] = "<internal:";
constexpr long kInternalFramePrefixLength = sizeof(kInternalFramePrefix) - 1;

bool g_started = false;
VALUE g_hangup_class = Qnil;
VALUE g_toplevel_binding = Qnil;
void (*g_gc_end_hook)(uint32_t) = nullptr;
uint32_t g_gc_started_ms = 0;

// Ruby 3.1 collects often and briefly (minor collections, incremental
// marking and lazy sweeping come in small steps), so each step is timed and
// the host is told how long it took.
void OnGcEvent(VALUE tracepoint, void*) {
  const rb_event_flag_t event = rb_tracearg_event_flag(rb_tracearg_from_tracepoint(tracepoint));
  const uint32_t now = platform::GetClock().NowMs();
  if (event == RUBY_INTERNAL_EVENT_GC_ENTER) {
    g_gc_started_ms = now;
  } else if (g_gc_end_hook) {
    g_gc_end_hook(now - g_gc_started_ms);
  }
}

VALUE RequireZlib(VALUE) {
  rb_require("zlib");
  return Qnil;
}

struct EvalArgs {
  VALUE text;
  VALUE binding;
  VALUE file;
};

VALUE CallEval(VALUE p) {
  auto* a = reinterpret_cast<EvalArgs*>(p);
  return rb_funcall(Qnil, rb_intern("eval"), 3, a->text, a->binding, a->file);
}

bool StartsWith(VALUE line, const char* prefix, long length) {
  return RB_TYPE_P(line, T_STRING) && RSTRING_LEN(line) >= length &&
         memcmp(RSTRING_PTR(line), prefix, static_cast<size_t>(length)) == 0;
}

VALUE TrimBacktrace(VALUE exc) {
  VALUE bt = rb_funcall(exc, rb_intern("backtrace"), 0);
  if (!RB_TYPE_P(bt, T_ARRAY)) return Qnil;
  bool changed = false;
  while (RARRAY_LEN(bt) > 1 && StartsWith(rb_ary_entry(bt, RARRAY_LEN(bt) - 1), kHostFramePrefix,
                                          kHostFramePrefixLength)) {
    rb_ary_pop(bt);
    changed = true;
  }
  // The interpreter's own methods written in Ruby ("<internal:kernel>",
  // "<internal:marshal>", ...) have no place in a game's backtrace.
  VALUE kept = rb_ary_new_capa(RARRAY_LEN(bt));
  for (long i = 0; i < RARRAY_LEN(bt); ++i) {
    VALUE line = rb_ary_entry(bt, i);
    if (!StartsWith(line, kInternalFramePrefix, kInternalFramePrefixLength)) rb_ary_push(kept, line);
  }
  if (RARRAY_LEN(kept) > 0 && RARRAY_LEN(kept) < RARRAY_LEN(bt)) {
    bt = kept;
    changed = true;
  }
  if (changed) rb_funcall(exc, rb_intern("set_backtrace"), 1, bt);
  return Qnil;
}

// The host's own call of eval shows as a last backtrace line of the script
// name ("marl:in `eval'"), and built-in methods of the interpreter that are
// written in Ruby add lines of their own; scripts and the error formatter
// see backtraces without them, so that an evaluated text's backtrace is its
// own lines only, as with an interpreter that had no such methods.
void DropHostFrames() {
  VALUE exc = rb_errinfo();
  if (NIL_P(exc)) return;
  int state = 0;
  rb_protect(TrimBacktrace, exc, &state);
  if (state) ForgetUnwoundFrames();
  rb_set_errinfo(exc);
}

}  // namespace

void StartInterpreter() {
  if (g_started) return;
  g_started = true;

  static int argc = 1;
  static char arg0[] = "marl";
  static char* argv_store[] = {arg0, nullptr};
  char** argv = argv_store;
  ruby_sysinit(&argc, &argv);
  {
    RUBY_INIT_STACK;
    ruby_init();
  }
  static char o0[] = "marl", o1[] = "--disable-gems", o2[] = "-e", o3[] = "";
  static char* opts[] = {o0, o1, o2, o3, nullptr};
  ruby_options(4, opts);
  ruby_script(kScriptName);

  int state = 0;
  rb_protect(RequireZlib, Qnil, &state);
  if (state) {
    ForgetUnwoundFrames();
    rb_set_errinfo(Qnil);
  }

  g_hangup_class = rb_define_class("Hangup", rb_eException);
  g_toplevel_binding = rb_const_get(rb_cObject, rb_intern("TOPLEVEL_BINDING"));
  rb_gc_register_address(&g_toplevel_binding);

  InitWin32API();
  InstallCompatibilityLayer();
  InstallHangupDelivery();

  VALUE tp = rb_tracepoint_new(Qnil, RUBY_INTERNAL_EVENT_GC_ENTER | RUBY_INTERNAL_EVENT_GC_EXIT, OnGcEvent, nullptr);
  rb_gc_register_mark_object(tp);
  rb_tracepoint_enable(tp);
}

bool InterpreterStarted() { return g_started; }

VALUE Protect(VALUE (*fn)(VALUE), VALUE arg, int* state) {
  int s = 0;
  VALUE v = rb_protect(fn, arg, &s);
  if (s) ForgetUnwoundFrames();
  if (state) *state = s;
  return s ? Qnil : v;
}

VALUE EvalWithFileName(const std::string& text, const std::string& file_name, int* state) {
  EvalArgs args{rb_utf8_str_new(text.data(), static_cast<long>(text.size())), g_toplevel_binding,
                rb_utf8_str_new(file_name.data(), static_cast<long>(file_name.size()))};
  int s = 0;
  VALUE v = rb_protect(CallEval, reinterpret_cast<VALUE>(&args), &s);
  RB_GC_GUARD(args.text);
  RB_GC_GUARD(args.file);
  if (s) {
    ForgetUnwoundFrames();
    DropHostFrames();
  }
  if (state) *state = s;
  return s ? Qnil : v;
}

VALUE EvalIgnoringErrors(const std::string& text) {
  int state = 0;
  return EvalWithFileName(text, "", &state);
}

// The text is evaluated as UTF-8 source under the file name "(eval)", as
// the editor's expressions and the built-in library texts expect.
VALUE EvalString(const std::string& text, int* state) {
  return EvalWithFileName(text, "(eval)", state);
}

VALUE HangupClass() { return g_hangup_class; }

void SetGcEndHook(void (*hook)(uint32_t)) { g_gc_end_hook = hook; }

}  // namespace marl::script
