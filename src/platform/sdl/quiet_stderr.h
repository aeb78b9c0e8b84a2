#pragma once
#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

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
    if (null >= 0) {
      ::dup2(null, 2);
      ::close(null);
    }
  }
  ~QuietStderr() {
    if (saved_ >= 0) {
      ::dup2(saved_, 2);
      ::close(saved_);
    }
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_;
};

}  // namespace platform
