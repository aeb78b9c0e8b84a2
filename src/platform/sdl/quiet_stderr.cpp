/*
 * Points descriptor 2 at the null device for an object's lifetime, keeping a duplicate to restore
 * it and to carry the program's own lines.
 */
#include "platform/sdl/quiet_stderr.h"

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cerrno>

namespace platform {

namespace {

volatile int g_loud = 2;

}  // namespace

QuietStderr::QuietStderr() : saved_(::dup(2)) {
#ifdef _WIN32
  const int null = ::_open("NUL", _O_WRONLY);
#else
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
#endif
  if (saved_ >= 0 && null >= 0) {
    ::dup2(null, 2);
    g_loud = saved_;
  } else {
    error_ = errno;
    if (saved_ >= 0) ::close(saved_);
    saved_ = -1;
  }
  if (null >= 0) ::close(null);
}

QuietStderr::~QuietStderr() {
  if (saved_ < 0) return;
  // Reset before the close, so that Loud() does not hand out a closed descriptor.
  g_loud = 2;
  ::dup2(saved_, 2);
  ::close(saved_);
}

int QuietStderr::Loud() { return g_loud; }

}  // namespace platform
