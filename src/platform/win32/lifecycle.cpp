// Windows: how the program ends. The console's Ctrl+C, Ctrl+Break and close
// end the show as SIGINT, SIGQUIT and SIGHUP do on Linux, with the exit codes
// a shell gives those (130, 131, 129); a crash removes the module file.
#include <windows.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "platform/backend.h"
#include "platform/platform.h"
#include "platform/program.h"
#include "platform/system.h"
#include "platform/win32/win32.h"

namespace platform {

namespace {

// The "signal" that ends the show (2, 3 or 1: the exit code less 128), 0
// while none arrived.
volatile LONG g_pending_signal = 0;
HANDLE g_ending = nullptr;  // set with g_pending_signal
HANDLE g_cleaned = nullptr; // set once the clean-up after it is done

BOOL WINAPI ConsoleHandler(DWORD event) {
  LONG sig = 0;
  switch (event) {
    case CTRL_C_EVENT:
      sig = 2;
      break;
    case CTRL_BREAK_EVENT:
      sig = 3;
      break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      sig = 1;
      break;
    default:
      return FALSE;
  }
  // A second event during the clean-up is ignored.
  InterlockedCompareExchange(&g_pending_signal, sig, 0);
  SetEvent(g_ending);
  if (sig == 1) {
    // Windows ends the process once this returns: the clean-up must be done
    // first (it has a few seconds).
    WaitForSingleObject(g_cleaned, 4000);
    ExitProcess(128 + 1);
  }
  return TRUE;
}

// A crash: the module file goes, then Windows ends the process as a crash.
LONG WINAPI CrashFilter(EXCEPTION_POINTERS*) {
  RemoveFilesFromSignal();
  return EXCEPTION_CONTINUE_SEARCH;
}

void AbortHandler(int) { RemoveFilesFromSignal(); }

}  // namespace

namespace win32 {

HANDLE EndingEvent() { return g_ending; }

}  // namespace win32

void InstallSignalHandlers() {
  ProtectStandardDescriptors();
  g_ending = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  g_cleaned = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(ConsoleHandler, TRUE);
  // No dialog box on a crash: the program ends and says so by its code.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  SetUnhandledExceptionFilter(CrashFilter);
  std::signal(SIGABRT, AbortHandler);
}

void CheckSignal() {
  if (g_pending_signal != 0) throw Interrupted{static_cast<int>(g_pending_signal)};
}

namespace system {

int PendingSignal() { return static_cast<int>(g_pending_signal); }

// What a shell reports for the signal; nothing else runs after it.
void EndBySignal(int signal_number) {
  if (g_cleaned != nullptr) SetEvent(g_cleaned);
  std::fflush(nullptr);
  ExitProcess(static_cast<UINT>(128 + signal_number));
}

// Console events go on reaching the handler until the process ends; it only
// records them, and EndProgram has looked at the record last.
void RestoreDefaultEndings() {}

}  // namespace system

}  // namespace platform
