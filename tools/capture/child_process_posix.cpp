#include "child_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/program.h"

extern char** environ;

namespace capture {

namespace {

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Between fork and exec only async-signal-safe calls: the child of a
// program with threads has nothing else it can trust.
[[noreturn]] void BecomeChild(const char* path, char* const* argv, const int* fds, int count, pid_t parent,
                              int report) {
  // Ended with us, whatever ends us; and if we ended before this, at once.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(127);
  ::setpgid(0, 0);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  int err = 0;
  for (int n = 0; n < count && err == 0; ++n) {
    if (fds[n] >= 0) {
      if (::dup2(fds[n], n) < 0) err = errno;
    } else if (n <= 2) {
      const int null = ::open("/dev/null", n == 0 ? O_RDONLY : O_WRONLY);
      if (null < 0 || (null != n && (::dup2(null, n) < 0 || ::close(null) != 0))) err = errno;
    } else {
      ::close(n);
    }
  }
  // Whatever else is open (our parent's leftovers included), but the report
  // pipe, which closes itself on exec.
  const unsigned last = count > 3 ? static_cast<unsigned>(count) : 3u;
  if (err == 0 && static_cast<unsigned>(report) > last) ::syscall(SYS_close_range, last, report - 1, 0);
  if (err == 0) ::syscall(SYS_close_range, report + 1, ~0u, 0);
  if (err == 0) {
    ::execve(path, argv, environ);
    err = errno;
  }
  (void)!::write(report, &err, sizeof err);
  ::_exit(127);
}

}  // namespace

int ChildProcess::Start(const std::string& path, const std::vector<std::string>& args, const std::vector<int>& fds) {
  Kill();
  // Each of our descriptors above every number the child's are dup2'ed
  // onto, so that no dup2 overwrites one still to be used.
  std::vector<int> moved(fds.size(), -1);
  int err = 0;
  for (std::size_t n = 0; n < fds.size() && err == 0; ++n) {
    if (fds[n] >= 0 && (moved[n] = ::fcntl(fds[n], F_DUPFD_CLOEXEC, static_cast<int>(fds.size()) + 10)) < 0) {
      err = errno;
    }
  }
  int report[2] = {-1, -1};
  if (err == 0 && ::pipe2(report, O_CLOEXEC) != 0) err = errno;
  if (err == 0) {
    // (Its writing end above them too.)
    const int high = ::fcntl(report[1], F_DUPFD_CLOEXEC, static_cast<int>(fds.size()) + 10);
    if (high < 0) err = errno;
    CloseFd(report[1]);
    report[1] = high;
  }
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  if (err == 0) {
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) BecomeChild(path.c_str(), argv.data(), moved.data(), static_cast<int>(moved.size()), parent, report[1]);
    if (pid < 0) err = errno;
    CloseFd(report[1]);
    if (pid > 0) {
      // The report pipe closes on exec: nothing read means it runs.
      int child_err = 0;
      ssize_t n;
      while ((n = ::read(report[0], &child_err, sizeof child_err)) < 0 && errno == EINTR) {
      }
      if (n == static_cast<ssize_t>(sizeof child_err)) {
        err = child_err;
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
      } else {
        pid_ = pid;
        ended_fd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
      }
    }
  }
  CloseFd(report[0]);
  CloseFd(report[1]);
  for (int& fd : moved) CloseFd(fd);
  return err;
}

namespace {

// The state letter and the processor time (user and system, in clock
// ticks) from a /proc stat file: a process's (its time is all its
// threads') or a thread's. False when it cannot be read.
bool ReadStat(const char* name, char& state, int64_t& ticks) {
  std::FILE* f = std::fopen(name, "re");
  if (f == nullptr) return false;
  char text[1024];
  const std::size_t n = std::fread(text, 1, sizeof text - 1, f);
  std::fclose(f);
  text[n] = '\0';
  // The fields after the name (which may hold anything) in brackets: the
  // state, then user and system time as the 12th and 13th.
  const char* p = std::strrchr(text, ')');
  long long user = 0, system = 0;
  if (p == nullptr ||
      std::sscanf(p + 1, " %c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lld %lld", &state, &user, &system) != 3) {
    return false;
  }
  ticks = user + system;
  return true;
}

}  // namespace

int64_t ChildProcess::ProcessorTime() const {
  if (pid_ <= 0) return -1;
  char name[64];
  std::snprintf(name, sizeof name, "/proc/%d/stat", static_cast<int>(pid_));
  char state = 0;
  int64_t ticks = -1;
  return ReadStat(name, state, ticks) ? ticks : -1;
}

bool ChildProcess::Held() const {
  if (pid_ <= 0) return false;
  char name[96];
  std::snprintf(name, sizeof name, "/proc/%d/task", static_cast<int>(pid_));
  DIR* tasks = ::opendir(name);
  if (tasks == nullptr) return false;
  bool held = false;
  while (const dirent* e = ::readdir(tasks)) {
    if (e->d_name[0] == '.') continue;
    std::snprintf(name, sizeof name, "/proc/%d/task/%.20s/stat", static_cast<int>(pid_), e->d_name);
    char state = 0;
    int64_t ticks = 0;
    // Waiting for a processor (on a loaded machine), for a disk, or stopped.
    if (ReadStat(name, state, ticks) && (state == 'R' || state == 'D' || state == 'T' || state == 't')) {
      held = true;
      break;
    }
  }
  ::closedir(tasks);
  return held;
}

void ChildProcess::Reaped() {
  pid_ = -1;
  CloseFd(ended_fd_);
}

bool ChildProcess::Ended(int& status) {
  if (pid_ <= 0) return false;
  const pid_t ended = ::waitpid(pid_, &status, WNOHANG);
  if (ended != pid_) return false;
  Reaped();
  return true;
}

int ChildProcess::Wait() {
  if (pid_ <= 0) return -1;
  int status = 0;
  for (;;) {
    const pid_t ended = ::waitpid(pid_, &status, 0);
    if (ended == pid_) break;
    if (errno != EINTR) {
      status = -1;
      break;
    }
    platform::CheckSignal();
  }
  Reaped();
  return status;
}

void ChildProcess::Kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  Reaped();
}

}  // namespace capture
