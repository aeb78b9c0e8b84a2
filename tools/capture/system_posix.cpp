/*
 * Thin POSIX wrappers that keep no state of their own. Failures come back as errno values, negated
 * where success is a descriptor.
 */
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "system.h"

namespace capture::sys {

const char* const kSeparators = "/";

int MakeDirectory(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0 ? 0 : errno; }

int OpenTruncated(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  return fd >= 0 ? fd : -errno;
}

int CreateTemporary(std::string& name, int suffix) {
  // Edits `name` in place; with suffix 4, "-XXXXXX.mp4" keeps its ".mp4".
  const int fd = ::mkostemps(name.data(), suffix, O_CLOEXEC);
  if (fd < 0) return -errno;
  // mkostemps makes it private.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  (void)::fchmod(fd, 0666 & ~mask);
  return fd;
}

int CommitFile(int fd, const std::string& from, const std::string& to) {
  // The && stops at the first failure: without a successful fsync `to` is left untouched, and
  // errno belongs to the call that failed.
  return ::fsync(fd) == 0 && ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int TerminalColumns() {
  if (::isatty(2) != 1) return 0;
  winsize size{};
  // A terminal that reports no width counts as 80 columns, because 0 would tell Progress::Begin
  // there is no terminal.
  return ::ioctl(2, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
}

// WEXITSTATUS means something only after a normal exit, so WIFEXITED is tested first.
bool Succeeded(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

std::string DescribeEnding(int status) {
  if (WIFEXITED(status)) return "it ended with exit code " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    return std::string("it was ended by signal ") + std::to_string(WTERMSIG(status)) + " (" +
           strsignal(WTERMSIG(status)) + ")";
  }
  return "it could not be waited for";
}

// A path of the descriptor, as a file: ffmpeg can seek in it.
const char* const kEncoderOutput = "file:/dev/fd/5";
const char* const kEncoderOutputFd = nullptr;

}  // namespace capture::sys
