// The console and the module file, each step checked, the exit codes of
// failures, and the clean-up that runs on every way of ending: termination
// hooks and the files that exist only while the intro runs.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/backend.h"
#include "platform/platform.h"
#include "platform/program.h"

namespace platform {

namespace {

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

}  // namespace platform
