#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

// System libraries report a missing device or display on standard error
// themselves while SDL probes them; our own one line about it is enough.
class QuietStderr {
 public:
  QuietStderr() : saved_(::fcntl(2, F_DUPFD_CLOEXEC, 3)) {
    if (saved_ < 0) {
      error_ = errno;
      return;
    }
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) {
      error_ = errno;
      ::close(saved_);
      saved_ = -1;
      return;
    }
    ::dup2(null, 2);
    ::close(null);
    loud_ = saved_;
  }
  ~QuietStderr() {
    if (saved_ >= 0) {
      loud_ = 2;
      ::dup2(saved_, 2);
      ::close(saved_);
    }
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

  // 0 when standard error is quiet; else why not (the errno value: out of
  // descriptors, most likely, which the device needs as well).
  int error() const { return error_; }
  // Where the program's own lines go meanwhile (async-signal-safe to read).
  static int Loud() { return loud_; }

 private:
  int saved_;
  int error_ = 0;
  static inline volatile int loud_ = 2;
};

}  // namespace platform
