#pragma once
#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cerrno>

namespace platform {

// System libraries report a missing device or display on standard error
// themselves while SDL probes them; our own one line about it is enough.
class QuietStderr {
 public:
  QuietStderr() : saved_(::dup(2)) {
#ifdef _WIN32
    const int null = ::_open("NUL", _O_WRONLY);
#else
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
#endif
    if (saved_ >= 0 && null >= 0) {
      ::dup2(null, 2);
      loud_ = saved_;
    } else {
      error_ = errno;
      ::close(saved_);  // what did open; closing -1 does nothing
      saved_ = -1;
    }
    ::close(null);
  }
  ~QuietStderr() {
    if (saved_ < 0) return;
    loud_ = 2;
    ::dup2(saved_, 2);
    ::close(saved_);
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
