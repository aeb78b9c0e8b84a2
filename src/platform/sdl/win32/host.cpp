// The window backend's system part on Windows: the performance counter, and
// a high-resolution waitable timer for the sleeps (the thread library's
// absolute sleep returns at once here). SDL's own events report a closed or
// destroyed window, so nothing watches it beside them.
#include <windows.h>
#include <timeapi.h>

#include "platform/backend.h"
#include "platform/sdl/host.h"
#include "platform/win32/win32.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace platform::sdl {

namespace {

int64_t CounterFrequency() {
  LARGE_INTEGER f{};
  QueryPerformanceFrequency(&f);
  return f.QuadPart;
}

// One timer for every sleep; where Windows has no high-resolution timers
// (before Windows 10 1803), a plain one with the system timer at 1 ms.
HANDLE Timer() {
  static const HANDLE timer = [] {
    HANDLE t = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    if (t == nullptr) {
      timeBeginPeriod(1);
      t = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    }
    return t;
  }();
  return timer;
}

}  // namespace

int64_t NowNs() {
  static const int64_t frequency = CounterFrequency();
  LARGE_INTEGER c{};
  QueryPerformanceCounter(&c);
  // Whole seconds and the rest apart, so that the product cannot overflow.
  return c.QuadPart / frequency * 1000000000 + c.QuadPart % frequency * 1000000000 / frequency;
}

int64_t WallClockNs() {
  FILETIME ft{};
  GetSystemTimePreciseAsFileTime(&ft);
  const int64_t since_1601 = static_cast<int64_t>((uint64_t{ft.dwHighDateTime} << 32) | ft.dwLowDateTime);
  return (since_1601 - 116444736000000000) * 100;  // from 1970, as on Linux
}

void SleepUntil(int64_t target_ns) {
  const HANDLE ending = win32::EndingEvent();
  for (;;) {
    CheckSignal();
    const int64_t left = target_ns - NowNs();
    if (left <= 0) return;
    // Relative, in 100 ns units, recomputed from the absolute target on
    // every round: an early or late wake-up never shifts the schedule.
    LARGE_INTEGER due{};
    due.QuadPart = -((left + 99) / 100);
    const HANDLE timer = Timer();
    if (timer == nullptr || SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE) == 0) {
      Sleep(static_cast<DWORD>((left + 999999) / 1000000));
      continue;
    }
    const HANDLE handles[2] = {timer, ending};
    WaitForMultipleObjects(ending != nullptr ? 2 : 1, handles, FALSE, INFINITE);
  }
}

void WatchWindow(SDL_Window*) {}
void UnwatchWindow() {}
bool WindowGone() { return false; }

void PrepareDisplay() {}

}  // namespace platform::sdl
