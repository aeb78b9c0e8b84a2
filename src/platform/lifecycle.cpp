// How the program ends: the signals that end the show, and RunProgram, which
// turns every way of ending into an exit code or a re-raised signal.
#include <csignal>
#include <string>

#include "platform/backend.h"
#include "platform/platform.h"
#include "platform/program.h"

namespace platform {

namespace {

// The signal that ends the show, 0 while none arrived.
volatile std::sig_atomic_t g_pending_signal = 0;

void SignalHandler(int sig) {
  // A second signal during the clean-up is ignored.
  if (g_pending_signal == 0) g_pending_signal = sig;
}

}  // namespace

void InstallSignalHandlers() {
  struct sigaction sa {};
  sa.sa_handler = SignalHandler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a sleep is cut short so the wait can end the show
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
  // A closed standard output must show as a write error, not kill us silently.
  std::signal(SIGPIPE, SIG_IGN);
}

void CheckSignal() {
  if (g_pending_signal != 0) throw Interrupted{g_pending_signal};
}

void ClearPendingSignal() { g_pending_signal = 0; }

int RunProgram(const std::function<void()>& body) {
  int code = 0;
  int signal_number = 0;
  try {
    body();
  } catch (const ExitRequest& e) {
    code = e.code;
  } catch (const Interrupted& i) {
    signal_number = i.signal_number;
  } catch (const WindowClosed&) {
    code = 0;
  }
  if (signal_number == 0) signal_number = g_pending_signal;
  RunTermination();
  if (signal_number != 0) {
    // Let the parent see that the signal ended us.
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
  }
  backend::Trace("exit " + std::to_string(code));
  return code;
}

}  // namespace platform
