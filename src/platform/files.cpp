// The console's descriptors and the module file on POSIX systems, each step
// checked, and the files that exist only while the intro runs, removed on
// every way of ending. Nothing that is not the program's own is ever
// replaced or deleted.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/backend.h"
#include "platform/fixed_text.h"
#include "platform/platform.h"
#include "platform/program.h"
#include "platform/system.h"

namespace platform {

namespace {

// Files that exist only while the intro runs: removed on every way of ending,
// but only while the name still refers to the file made, so that nothing of
// anyone else's is ever deleted. A file is known by its device and inode,
// whatever its times, mode or link count: it is held open from its creation
// until its removal (the module file by us, the capture tool's video by its
// writer), so its inode cannot pass to another file meanwhile. Plain arrays:
// the crash signal handlers read them too.
constexpr int kMaxLitter = 4;
struct Litter {
  char name[PATH_MAX];
  dev_t device;
  ino_t inode;
  int held;     // the descriptor we hold it by, or -1 when its writer does
  bool traced;  // its removal is a trace event (the module file)
  volatile std::sig_atomic_t used;
};
Litter g_litter[kMaxLitter]{};

// Standard output was closed when the program started (its number now holds
// /dev/null): console writes fail as on a closed handle.
bool g_console_closed = false;

bool StillOurs(const Litter& l) {
  struct stat st {};
  return ::lstat(l.name, &st) == 0 && st.st_dev == l.device && st.st_ino == l.inode;
}

void Identify(Litter& l, int fd) {
  struct stat st {};
  ::fstat(fd, &st);
  l.device = st.st_dev;
  l.inode = st.st_ino;
}

// Done with an entry: its descriptor closed (async-signal-safe).
void Forget(Litter& l) {
  l.used = 0;
  if (l.held >= 0) ::close(l.held);
  l.held = -1;
}

// Async-signal-safe: lstat, unlink and close only.
bool RemoveIfOurs(Litter& l) {
  const bool removed = l.used && StillOurs(l) && ::unlink(l.name) == 0;
  if (l.used) Forget(l);
  return removed;
}

// Also on an exit that bypasses our own ending (a library calling exit()
// after a fatal display error, say), the files must not stay behind.
void RemoveLitterAtExit() {
  for (Litter& l : g_litter) RemoveIfOurs(l);
}

// The free entry `name` now has; null when all are taken (more files than
// the programs ever make).
Litter* AddLitter(const char* name, int fd, int held, bool traced) {
  static const bool registered = std::atexit(RemoveLitterAtExit) == 0;
  (void)registered;
  for (Litter& l : g_litter) {
    if (!l.used) {
      std::snprintf(l.name, sizeof l.name, "%s", name);
      Identify(l, fd);
      l.held = held;
      l.traced = traced;
      l.used = 1;
      return &l;
    }
  }
  return nullptr;
}

Litter* FindLitter(const char* name) {
  for (Litter& l : g_litter) {
    if (l.used && std::strcmp(l.name, name) == 0) return &l;
  }
  return nullptr;
}

// "vorka.mod" -> "vorka-XXXXXX.mod", the template mkstemps fills in; returns
// the length of the part after the Xs.
int UniqueTemplate(const char* name, char* out, std::size_t size) {
  const char* dot = std::strrchr(name, '.');
  const std::size_t stem = dot != nullptr ? static_cast<std::size_t>(dot - name) : std::strlen(name);
  const char* suffix = dot != nullptr ? dot : "";
  std::snprintf(out, size, "%.*s-XXXXXX%s", static_cast<int>(stem), name, suffix);
  return static_cast<int>(std::strlen(suffix));
}
}  // namespace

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

const char* WriteNewFile(const char* name, const uint8_t* data, std::size_t size) {
  // Exclusively, never through a symlink: a name that is taken is left alone.
  char used[96];
  std::snprintf(used, sizeof used, "%s", name);
  int fd = ::open(used, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0 && errno == EEXIST) {
    const int suffix = UniqueTemplate(name, used, sizeof used);
    fd = ::mkostemps(used, suffix, O_CLOEXEC);
  }
  if (fd < 0) FailFile(errno, "cannot create", name);
  // A second descriptor holds it open until it is removed, which keeps its
  // identity its own; the first is closed when written, and checked.
  const int held = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  Litter* file = held < 0 ? nullptr : AddLitter(used, fd, held, true);
  if (file == nullptr) {
    // It could not be removed on every way of ending (no descriptor or no
    // room left): not made at all.
    ::unlink(used);
    ::close(fd);
    ::close(held);
    FailFile(EMFILE, "cannot create", name);
  }
  if (const int err = WriteAll(fd, data, size); err != 0) {
    ::close(fd);
    FailFile(err, "cannot write", file->name);
  }
  if (::close(fd) != 0) FailFile(errno, "cannot close", file->name);
  backend::Trace("file-create", file->name);
  return file->name;
}

void DeleteFile(const char* name) {
  Litter* l = FindLitter(name);
  struct stat st {};
  // On a failure the program ends: the descriptor goes with it.
  if (::lstat(name, &st) != 0) {
    if (l != nullptr) l->used = 0;
    FailFile(errno, "cannot delete", name);
  }
  if (l == nullptr || !StillOurs(*l)) {
    // The viewer put something else there meanwhile: it is not ours to delete.
    if (l != nullptr) l->used = 0;
    FailReplaced(name);
  }
  if (::unlink(name) != 0) FailFile(errno, "cannot delete", name);
  backend::Trace("file-delete", name);
  Forget(*l);
}

bool RemoveOnEveryEnding(const char* path, int fd) {
  return std::strlen(path) < sizeof(Litter::name) && FindLitter(path) == nullptr &&
         AddLitter(path, fd, -1, false) != nullptr;
}

#include "platform/registered_files.inc"

void ProtectStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // Opened without O_CLOEXEC onto the lowest free number, which is fd.
    const int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null != fd && null >= 0) ::close(null);
    if (fd == 1) g_console_closed = true;
  }
}

}  // namespace platform
