// Hangup delivery: a real-time signal to the interpreter's thread, a
// postponed job there, and a one-shot thread that raises in the main thread.
#include "script/hangup.h"

#include <pthread.h>
#include <ruby.h>
#include <ruby/debug.h>
#include <signal.h>

#include <cerrno>

#include "script/interpreter.h"

namespace marl::script {

namespace {

pthread_t g_interpreter_thread;
bool g_installed = false;
VALUE g_raise_in_main = Qnil;  // Method: Thread#raise bound to the main thread

// A real-time signal nothing else in the process uses (glibc keeps the
// first two for itself; SIGRTMIN accounts for that).
int HangupSignal() { return SIGRTMIN + 4; }

VALUE RaiseInMainThread(void*) {
  VALUE exception = rb_exc_new_cstr(HangupClass(), "");
  rb_method_call(1, &exception, g_raise_in_main);
  return Qnil;
}

void StartRaiser(void*) { rb_thread_create(RaiseInMainThread, nullptr); }

void OnHangupSignal(int) {
  const int saved = errno;
  rb_postponed_job_register_one(0, StartRaiser, nullptr);
  errno = saved;
}

}  // namespace

void InstallHangupDelivery() {
  if (g_installed) return;
  g_installed = true;
  g_interpreter_thread = pthread_self();
  g_raise_in_main = rb_obj_method(rb_thread_main(), ID2SYM(rb_intern("raise")));
  rb_gc_register_address(&g_raise_in_main);
  struct sigaction action = {};
  action.sa_handler = OnHangupSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(HangupSignal(), &action, nullptr);
}

void DeliverHangup() {
  if (g_installed) pthread_kill(g_interpreter_thread, HangupSignal());
}

}  // namespace marl::script
