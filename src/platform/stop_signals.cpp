// The stop-signal watch. A signal handler may do next to nothing, so it only
// records the signal and posts a semaphore; the watch's own thread does the
// rest: it asks the window to close and, if the game is still running when
// the grace has passed (or a second signal comes), ends the process with the
// signal's default action.
#include "platform/stop_signals.h"

#include <semaphore.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <thread>

#include "platform/window.h"

namespace marl::platform {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT};

sem_t g_posted;
volatile sig_atomic_t g_signal = 0;
std::atomic<bool> g_stopping{false};
struct sigaction g_previous[2];
std::thread g_thread;
StopSignalWatch* g_active = nullptr;  // one watch at a time

void OnStopSignal(int sig) {
  const int saved = errno;
  g_signal = sig;
  sem_post(&g_posted);
  errno = saved;
}

// Waits for the semaphore until the absolute deadline (or forever when
// deadline is null); false when the deadline passed.
bool WaitPosted(const timespec* deadline) {
  for (;;) {
    const int r = deadline ? sem_timedwait(&g_posted, deadline) : sem_wait(&g_posted);
    if (r == 0) return true;
    if (errno != EINTR) return false;
  }
}

[[noreturn]] void EndBySignal(int sig) {
  struct sigaction dfl = {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  _exit(128 + sig);  // only if the signal's default action did not end us
}

void Watch(Window* window, uint32_t grace_ms) {
  // This thread never takes the signals itself, so that they interrupt the
  // game's thread (and its blocking calls) rather than this wait.
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kSignals) sigaddset(&set, sig);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);

  WaitPosted(nullptr);
  if (g_stopping) return;
  const int sig = g_signal;
  window->RequestClose();

  timespec deadline;
  clock_gettime(CLOCK_REALTIME, &deadline);
  deadline.tv_sec += grace_ms / 1000;
  deadline.tv_nsec += static_cast<long>(grace_ms % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  WaitPosted(&deadline);
  if (g_stopping) return;
  // The grace passed, or a second signal came: the game did not end.
  EndBySignal(g_signal ? g_signal : sig);
}

}  // namespace

StopSignalWatch::StopSignalWatch(Window* window, uint32_t grace_ms) {
  if (g_active) return;
  g_active = this;
  sem_init(&g_posted, 0, 0);
  g_signal = 0;
  g_stopping = false;
  struct sigaction action = {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int i = 0; i < 2; ++i) sigaction(kSignals[i], &action, &g_previous[i]);
  g_thread = std::thread(Watch, window, grace_ms);
}

StopSignalWatch::~StopSignalWatch() {
  if (g_active != this) return;
  for (int i = 0; i < 2; ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
  g_stopping = true;
  sem_post(&g_posted);
  g_thread.join();
  sem_destroy(&g_posted);
  g_active = nullptr;
}

}  // namespace marl::platform
