// Raising Hangup in the interpreter's thread from the watchdog's thread.
//
// Scripts must neither see nor stop this delivery, so no interpreter thread
// waits for the watchdog. When it fires, the watchdog signals the
// interpreter's thread; the signal handler registers a postponed job of the
// interpreter, which runs in that thread at its next interrupt check (every
// backward branch and call, and when a blocking call is interrupted). The
// interpreter discards exceptions raised inside postponed jobs, so the job
// starts a short-lived thread that raises Hangup in the main thread through
// the interpreter's own cross-thread raise, the Thread#raise of the main
// thread taken when the interpreter started (before any script could
// replace it). That thread exists only after the watchdog fired, and it
// raises before it looks at anything a script may have sent it.
#pragma once

namespace marl::script {

// On the interpreter's thread, once, when the interpreter has started.
void InstallHangupDelivery();

// From any thread: have Hangup raised in the interpreter's thread.
void DeliverHangup();

}  // namespace marl::script
