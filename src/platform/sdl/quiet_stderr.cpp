#include "platform/sdl/quiet_stderr.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

volatile int g_loud = 2;

}  // namespace

QuietStderr::QuietStderr() : saved_(::dup(2)) {
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (saved_ >= 0 && null >= 0) {
    ::dup2(null, 2);
    g_loud = saved_;
  } else {
    error_ = errno;
    ::close(saved_);
    saved_ = -1;
  }
  ::close(null);
}

QuietStderr::~QuietStderr() {
  if (saved_ < 0) return;
  g_loud = 2;
  ::dup2(saved_, 2);
  ::close(saved_);
}

int QuietStderr::Loud() { return g_loud; }

}  // namespace platform
