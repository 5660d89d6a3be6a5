// The embedded Ruby interpreter: start-up, the set-up stages, and the
// protected evaluation operations through which host code runs Ruby text.
// No Ruby exception ever leaves these operations; the error state reports it
// and the exception stays in $!.
#pragma once

#include <ruby.h>

#include <cstdint>
#include <string>

namespace marl::script {

// Starts the interpreter once per process: Zlib and Win32API available
// without require, Hangup defined, the compatibility layer for older game
// scripts installed, the garbage-collection hook in place. Later calls do
// nothing.
void StartInterpreter();
bool InterpreterStarted();

// eval(text, TOPLEVEL_BINDING, file_name) under protection. The shared
// top-level binding keeps local variables of one evaluation visible to the
// next, as game sections expect. Returns nil after an exception.
VALUE EvalWithFileName(const std::string& text, const std::string& file_name, int* state);
// The same with the empty file name, the error state discarded.
VALUE EvalIgnoringErrors(const std::string& text);
// The protected string evaluation: top level, file name "(eval)".
VALUE EvalString(const std::string& text, int* state);

// Calls fn(arg) under rb_protect; state as with EvalWithFileName.
VALUE Protect(VALUE (*fn)(VALUE), VALUE arg, int* state);

// The exception class Hangup (a subclass of Exception).
VALUE HangupClass();

// Called at the end of every garbage collection with its duration in
// milliseconds of the process-wide clock; set by the host, which decides
// whether the frame timing restarts. Must not call into Ruby.
void SetGcEndHook(void (*hook)(uint32_t duration_ms));

}  // namespace marl::script
