#pragma once
// What the window backend needs from the system beneath SDL: its clocks, the
// sleep to an absolute time, and a watch on the window for what SDL's own
// events do not report. One form per system (*_posix.cpp, win32/).
#include <SDL.h>

#include <cstdint>

namespace platform::sdl {

// The monotonic clock and the wall clock, in nanoseconds.
int64_t NowNs();
int64_t WallClockNs();
// Sleeps until NowNs() reaches target_ns (an absolute time, so that lateness
// never accumulates), or less: a signal that ends the show cuts it short and
// throws; the caller looks at the clock again.
void SleepUntil(int64_t target_ns);

// Before SDL opens the display: holds SDL to the system's display where
// there is no other to choose, so that its failure is said as it is, and
// watches the connection from its start.
void PrepareDisplay();

// Watches the window from creation to destruction: another client that
// destroys it, or a lost display connection.
void WatchWindow(SDL_Window* window);
void UnwatchWindow();
// The window is gone behind SDL's back: no call may touch it any more.
bool WindowGone();

}  // namespace platform::sdl
