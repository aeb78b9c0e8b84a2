#include "platform/sdl/quiet_stderr.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

volatile int g_loud = 2;

}  // namespace

QuietStderr::QuietStderr() : saved_(::dup(2)) {
  const int null = saved_ < 0 ? -1 : ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0) {
    error_ = errno;
    if (saved_ >= 0) ::close(saved_);
    saved_ = -1;
    return;
  }
  ::dup2(null, 2);
  ::close(null);
  g_loud = saved_;
}

QuietStderr::~QuietStderr() {
  if (saved_ < 0) return;
  g_loud = 2;
  ::dup2(saved_, 2);
  ::close(saved_);
}

int QuietStderr::Loud() { return g_loud; }

}  // namespace platform
