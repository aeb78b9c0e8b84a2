// The window backend's system part on Linux: the POSIX clocks and, under
// the window, the X connection's own error handlers.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/backend.h"
#include "platform/program.h"
#include "platform/sdl/host.h"
#include "platform/sdl/quiet_stderr.h"

namespace platform::sdl {

namespace {

// The X connection under the window: our own error handlers, so that what
// another client does to the window, or a lost server, ends the show in our
// words instead of Xlib's dump.
struct XConnection {
  ::Display* display = nullptr;
  ::Window window = 0;
  XErrorHandler sdl_error_handler = nullptr;
  bool lost = false;         // the connection broke: no more calls into it
  bool window_gone = false;  // another client destroyed the window
};
XConnection g_x;

// An error about our window means another client destroyed it: the viewer
// closed it. In fullscreen the failed request may name another window (SDL
// asks where it sits): every window of ours is the show's, so a window that
// is gone is that one. Other errors are SDL's business.
int OnXError(::Display* display, XErrorEvent* error) {
  const bool gone = error->error_code == BadWindow || error->error_code == BadDrawable;
  if (g_x.window != 0 && (error->resourceid == g_x.window || gone)) {
    g_x.window_gone = true;
    return 0;
  }
  return g_x.sdl_error_handler != nullptr ? g_x.sdl_error_handler(display, error) : 0;
}

// Called inside Xlib, which ends the process if this returns: clean up as
// for a signal (no closing line, no fade) and end here.
int OnXIoError(::Display*) {
  g_x.lost = true;
  static const char kLine[] = "vorka: lost the display connection\n";
  (void)!::write(QuietStderr::Loud(), kLine, sizeof kLine - 1);
  RunTermination();
  ::_exit(1);
}

}  // namespace

void PrepareDisplay() {
  // Ours from before the connection is made, for good: a server that goes
  // away while the display opens is the same lost display as later, and
  // every X connection of the program is the show's.
  XSetIOErrorHandler(OnXIoError);
  // With an X display, X is the display (as SDL would choose it): SDL must
  // not fall back to another driver when it fails, which would hide why (a
  // connection the server reset, no descriptor left) and let other
  // libraries speak. The viewer's own SDL_VIDEODRIVER still decides.
  if (std::getenv("SDL_VIDEODRIVER") == nullptr && std::getenv("DISPLAY") != nullptr) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  }
}

void WatchWindow(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  g_x.display = info.info.x11.display;
  g_x.window = info.info.x11.window;
  g_x.lost = false;
  g_x.window_gone = false;
  g_x.sdl_error_handler = XSetErrorHandler(OnXError);
}

void UnwatchWindow() {
  if (g_x.display == nullptr) return;
  XSetErrorHandler(g_x.sdl_error_handler);
  g_x = XConnection{};
}

bool WindowGone() { return g_x.lost || g_x.window_gone; }

int64_t NowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

void SleepUntil(int64_t target_ns) {
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(target_ns / 1000000000);
  ts.tv_nsec = static_cast<long>(target_ns % 1000000000);
  clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
  CheckSignal();
}

int64_t WallClockNs() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

}  // namespace platform::sdl
