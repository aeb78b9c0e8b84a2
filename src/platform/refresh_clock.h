#pragma once
// The real display's refresh schedule: boundary k at origin + k * 10^12 / 70086
// ns of a monotonic clock, absolute, so that sleeping frame by frame never
// drifts. A stop (SIGSTOP or SIGTSTP, then SIGCONT) moves the origin by the
// time the program lost, so that the pictures go on where they stopped,
// as the music does, and a millisecond wait lasts its length of running time.
// Plain arithmetic on the times it is given: the backend reads the clock.
#include <algorithm>
#include <cstdint>

#include "platform/show_clock.h"

namespace platform {

class RefreshClock {
 public:
  static constexpr int64_t kNsTimesHz = 1000000000000;  // ns * 70086 per boundary
  static constexpr int64_t kHz1000 = show_clock::kRefreshMilliHz;
  // More time lost than this was a stop, not a busy machine.
  static constexpr int64_t kLostNs = 100000000;

  explicit constexpr RefreshClock(int64_t origin_ns) : origin_(origin_ns), known_(origin_ns) {}

  // Nanoseconds of running time since the origin: what the schedule counts.
  int64_t ShowTime(int64_t now_ns) const { return now_ns - origin_; }
  int64_t At(int64_t show_ns) const { return origin_ + show_ns; }
  // The first boundary after the schedule's time `show_ns`.
  static constexpr int64_t BoundaryAfter(int64_t show_ns) {
    return (show_ns * kHz1000 / kNsTimesHz + 1) * kNsTimesHz / kHz1000;
  }

  // About to sleep until `until_ns`: up to then the program is as good as
  // running, a stop meanwhile costs it only what lies beyond.
  void Sleeping(int64_t until_ns) { known_ = std::max(known_, until_ns); }

  // A reading of the clock. Time lost since the program was last known to
  // run (or to sleep on purpose) moves the origin, when it is more than a
  // busy machine loses: the program was stopped (SIGSTOP or SIGTSTP, then
  // SIGCONT), and the pictures go on where they stopped. No signal is
  // needed to see it, so no thread can be told first.
  void Read(int64_t now_ns) {
    if (now_ns - known_ > kLostNs) origin_ += now_ns - known_;
    known_ = std::max(known_, now_ns);
  }

 private:
  int64_t origin_;
  int64_t known_;  // the latest time the program is known to have run (or slept on purpose)
};

}  // namespace platform
