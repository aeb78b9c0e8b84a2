// How the program ends on POSIX systems: the signals that end the show, and
// the signal raised again after the clean-up.
#include <csignal>
#include <cstdint>

#include "platform/backend.h"
#include "platform/platform.h"
#include "platform/program.h"
#include "platform/system.h"

namespace platform {

namespace {

// The signal that ends the show, 0 while none arrived.
volatile std::sig_atomic_t g_pending_signal = 0;

void SignalHandler(int sig) {
  // A second signal during the clean-up is ignored.
  if (g_pending_signal == 0) g_pending_signal = sig;
}

// A crash: nothing may be trusted but async-signal-safe calls. The module
// file goes; then the signal is raised again with its default action (reset
// on entry), delivered once this returns, so a core dump still shows the crash.
void CrashHandler(int sig) {
  RemoveFilesFromSignal();
  std::raise(sig);
}

// One action for a signal: a handler, or SIG_IGN / SIG_DFL. The mask stays
// empty; no SA_RESTART, so that a sleep is cut short and the wait can end
// the show.
void SetAction(int sig, void (*handler)(int), int flags = 0) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigaction(sig, &action, nullptr);
}

// Every signal whose default action ends the process, crash signals apart.
constexpr uint8_t kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                                      SIGPROF, SIGIO, SIGXCPU,
#ifdef SIGPWR
                                      SIGPWR,
#endif
#ifdef SIGSTKFLT
                                      SIGSTKFLT,
#endif
};
constexpr uint8_t kCrashSignals[] = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGSYS, SIGTRAP};

// `sig` gets `handler`, unless it is ignored: one the parent ignored (nohup,
// a background job, a service manager) stays ignored, as the parent relies on.
void SetUnlessIgnored(int sig, void (*handler)(int), int flags = 0) {
  struct sigaction current {};
  // Across an exec only an ignore survives: no handler of the parent's to mistake.
  if (sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) return;
  SetAction(sig, handler, flags);
}

// Every ending signal that is not ignored gets `handler`.
void SetEndingSignals(void (*handler)(int)) {
  for (int sig : kEndingSignals) SetUnlessIgnored(sig, handler);
#ifdef SIGRTMIN
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) SetUnlessIgnored(sig, handler);
#endif
}

}  // namespace

void InstallSignalHandlers() {
  ProtectStandardDescriptors();
  // Every signal whose default action ends the process ends the show the
  // same way: the waits throw, the program cleans up and raises it again.
  SetEndingSignals(SignalHandler);
  for (int sig : kCrashSignals) SetUnlessIgnored(sig, CrashHandler, SA_RESETHAND);
  // A closed standard output must show as a write error, not kill us
  // silently; likewise a write past the file size limit.
  SetAction(SIGPIPE, SIG_IGN);
  SetAction(SIGXFSZ, SIG_IGN);
}

void CheckSignal() {
  if (g_pending_signal != 0) throw Interrupted{g_pending_signal};
}

namespace system {

int PendingSignal() { return g_pending_signal; }

void EndBySignal(int signal_number) {
  // Let the parent see that the signal ended us.
  SetAction(signal_number, SIG_DFL);
  std::raise(signal_number);
}

void RestoreDefaultEndings() { SetEndingSignals(SIG_DFL); }

}  // namespace system

}  // namespace platform
