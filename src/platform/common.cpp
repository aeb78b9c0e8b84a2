// Platform code both backends share: the display memory and colour table,
// console and file operations with their checks, exit codes, the litter
// list, termination hooks, signals and the random generator.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "platform/backend.h"
#include "platform/platform.h"

namespace platform {

namespace {

DisplayState g_display{};

// Files that exist only while the intro runs: removed on every way of ending.
constexpr int kMaxLitter = 4;
struct LitterName {
  char name[96];
  bool used;
};
LitterName g_litter[kMaxLitter]{};

constexpr int kMaxHooks = 8;
void (*g_hooks[kMaxHooks])() = {};
int g_hook_count = 0;

std::mt19937 g_random;

// Also on an exit that bypasses our own ending (a library calling exit()
// after a fatal display error, say), the files must not stay behind.
void RemoveLitterAtExit() {
  for (LitterName& l : g_litter) {
    if (l.used) ::unlink(l.name);
    l.used = false;
  }
}

void AddLitter(const char* name) {
  static const bool registered = std::atexit(RemoveLitterAtExit) == 0;
  (void)registered;
  for (LitterName& l : g_litter) {
    if (!l.used) {
      std::snprintf(l.name, sizeof l.name, "%s", name);
      l.used = true;
      return;
    }
  }
}

void DropLitter(const char* name) {
  for (LitterName& l : g_litter) {
    if (l.used && std::strcmp(l.name, name) == 0) l.used = false;
  }
}

void SignalHandler(int sig) {
  // A second signal during the clean-up is ignored.
  if (g_pending_signal == 0) g_pending_signal = sig;
}

// Writes a whole buffer to a descriptor; returns 0 or an errno value.
int WriteAll(int fd, const void* data, std::size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;  // a short write counts as a disk write error
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

void WriteErrorLine(const std::string& line) {
  const std::string with_end = line + "\n";
  (void)WriteAll(2, with_end.data(), with_end.size());
  backend::Trace("error " + line);
}

}  // namespace

volatile std::sig_atomic_t g_pending_signal = 0;

DisplayState& Display() { return g_display; }

uint8_t* Screen() { return g_display.screen; }

const uint8_t* LivePalette() { return g_display.palette; }

void SetPaletteEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
  uint8_t* e = g_display.palette + 3 * index;
  e[0] = red & 63;
  e[1] = green & 63;
  e[2] = blue & 63;
}

void GetPaletteEntry(uint8_t index, uint8_t& red, uint8_t& green, uint8_t& blue) {
  const uint8_t* e = g_display.palette + 3 * index;
  red = e[0];
  green = e[1];
  blue = e[2];
}

void PaletteToArgb(const uint8_t* palette, uint32_t* argb256) {
  for (int i = 0; i < 256; ++i) {
    const uint8_t* e = palette + 3 * i;
    argb256[i] = 0xFF000000u | (uint32_t{SixToEight(e[0])} << 16) |
                 (uint32_t{SixToEight(e[1])} << 8) | uint32_t{SixToEight(e[2])};
  }
}

void ScreenToArgb(const uint8_t* screen, const uint32_t* argb256, uint32_t* out) {
  for (int i = 0; i < kPageBytes; ++i) out[i] = argb256[screen[i]];
}

void SeedRandomWith(uint32_t seed) { g_random.seed(seed); }

uint32_t Random(uint32_t n) {
  // The top bits of the generator's output scaled to n: the same on every machine.
  return static_cast<uint32_t>((uint64_t{g_random()} * n) >> 32);
}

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
  WriteErrorLine(std::string(backend::ProgramName()) + ": " + std::string(message));
  throw ExitRequest{code};
}

void FailIo(int err, std::string_view what) {
  const int code = ExitCodeForErrno(err);
  Fail(code, std::string(what) + ": " + std::strerror(err) + " (run-time error " +
                 std::to_string(code) + ")");
}

void ConsoleLine(std::string_view text) {
  std::string line(text);
  line += '\n';
  backend::Trace("console " + std::string(text));
  if (const int err = WriteAll(1, line.data(), line.size()); err != 0) {
    FailIo(err, "cannot write to the console");
  }
}

void WriteWholeFile(const char* name, const uint8_t* data, std::size_t size) {
  // Write under a private name, then rename over the target: an existing
  // symlink called `name` is replaced, its target never written.
  char temp[96];
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    std::snprintf(temp, sizeof temp, "%s.%ld.%d.tmp", name, static_cast<long>(::getpid()), attempt);
    fd = ::open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0 && (errno != EEXIST || attempt >= 16)) {
      FailIo(errno, std::string("cannot create ") + name);
    }
  }
  AddLitter(temp);
  if (const int err = WriteAll(fd, data, size); err != 0) {
    ::close(fd);
    FailIo(err, std::string("cannot write ") + name);
  }
  if (::close(fd) != 0) FailIo(errno, std::string("cannot close ") + name);
  if (::rename(temp, name) != 0) FailIo(errno, std::string("cannot create ") + name);
  DropLitter(temp);
  AddLitter(name);
  backend::Trace(std::string("file-create ") + name);
}

void DeleteFile(const char* name) {
  if (::unlink(name) != 0) FailIo(errno, std::string("cannot delete ") + name);
  DropLitter(name);
  backend::Trace(std::string("file-delete ") + name);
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
  for (LitterName& l : g_litter) {
    if (l.used) {
      const bool removed = ::unlink(l.name) == 0;
      if (removed) backend::Trace(std::string("file-delete ") + l.name);
      l.used = false;
    }
  }
}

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
