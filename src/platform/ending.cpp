// The same on every system: the exit codes of failures and their one-line
// messages, the console lines, the termination hooks, and RunProgram, which
// turns every way of ending into an exit code or the signal again.
#include <cerrno>
#include <cstring>

#include "platform/backend.h"
#include "platform/fixed_text.h"
#include "platform/platform.h"
#include "platform/program.h"
#include "platform/system.h"

namespace platform {

namespace {

constexpr int kMaxHooks = 8;
void (*g_hooks[kMaxHooks])() = {};
int g_hook_count = 0;

// A message line: "PROGRAM: what[: detail]".
using Line = FixedText<1024>;

void WriteErrorLine(std::string_view line) {
  // Traced first: the capture tool clears its progress line on this event.
  backend::Trace("error", line);
  Line with_end;
  with_end << line << '\n';
  (void)WriteAll(2, with_end.view().data(), with_end.size());
}

}  // namespace

int ExitCodeForErrno(int err) {
  switch (err) {
    case ENOENT:
      return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EEXIST:
    case EBUSY:
      return 5;
    case EBADF:
      return 6;
    default:
      return 101;  // disk write error: ENOSPC, EDQUOT, EIO, EPIPE, EFBIG and the rest
  }
}

void Exit(int code) { throw ExitRequest{code}; }

void Fail(int code, std::string_view message) {
  Line line;
  line << backend::ProgramName() << ": " << message;
  WriteErrorLine(line.view());
  throw ExitRequest{code};
}

void FailIo(int err, std::string_view what) {
  const int code = ExitCodeForErrno(err);
  Line message;
  message << what << ": " << std::strerror(err) << " (run-time error " << code << ')';
  Fail(code, message.view());
}

void FailFile(int err, std::string_view what, std::string_view name) {
  Line message;
  message << what << ' ' << name;
  FailIo(err, message.view());
}

void FailReplaced(std::string_view name) {
  const int code = ExitCodeForErrno(ENOENT);
  Line message;
  message << "cannot delete " << name << ": it was replaced by another file (run-time error " << code << ')';
  Fail(code, message.view());
}

void ConsoleLine(std::string_view text) {
  backend::Trace("console", text);
  FixedText<4096> line;
  line << text << '\n';
  const int err = system::ConsoleClosed() ? EBADF : WriteAll(1, line.view().data(), line.size());
  if (err != 0) FailIo(err, "cannot write to the console");
}

void AtTermination(void (*hook)()) {
  if (g_hook_count < kMaxHooks) g_hooks[g_hook_count++] = hook;
}

void RunTermination() {
  while (g_hook_count > 0) {
    void (*hook)() = g_hooks[--g_hook_count];
    hook();
  }
  backend::CloseDisplay();
  system::RemoveRegisteredFiles();
}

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
  RunTermination();
  // Also one that came while the show was ending by itself.
  if (signal_number == 0) signal_number = system::PendingSignal();
  if (signal_number != 0) system::EndBySignal(signal_number);
  FixedText<12> number;
  number << code;
  backend::Trace("exit", number.view());
  return code;
}

int EndProgram(int code) {
  system::RestoreDefaultEndings();
  // One that came before the show began or after it ended is not lost.
  if (const int signal_number = system::PendingSignal(); signal_number != 0) {
    RunTermination();
    system::EndBySignal(signal_number);
  }
  return code;
}

}  // namespace platform
