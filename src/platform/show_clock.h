#pragma once
// The show clock of the backends that run the timeline on a count of their
// own (the capture tool's virtual time, the page's show time): an integer
// count of 1/70,086,000 s, so that a millisecond (70,086 units), a refresh
// (1,000,000 units) and a player tick (1,401,720 units) are exact. The clock
// moves only forward, stopping at every refresh boundary on the way, and the
// music's ticks lie on a fixed schedule of it.
#include <cstdint>

namespace platform::show_clock {

// The display's refresh rate in thousandths of a hertz (70.086 Hz).
constexpr int64_t kRefreshMilliHz = 70086;

constexpr int64_t kUnitsPerRefresh = 1000000;
constexpr int64_t kUnitsPerMs = kRefreshMilliHz;
constexpr int64_t kUnitsPerSecond = 1000 * kUnitsPerMs;
constexpr int64_t kUnitsPerTick = 20 * kUnitsPerMs;  // one player tick at tempo 125

// The first refresh boundary strictly after `units` (boundary k lies at k
// refreshes).
constexpr int64_t NextBoundary(int64_t units) { return (units / kUnitsPerRefresh + 1) * kUnitsPerRefresh; }

// Whole sound frames at `rate` in the first `units` of a stream.
constexpr int64_t FramesIn(int64_t units, int64_t rate) { return units * rate / kUnitsPerSecond; }

class ShowClock {
 public:
  int64_t Now() const { return now_; }
  void Reset() { now_ = 0; }

  // Moves to `target` (never back). It stops at every refresh boundary after
  // the current time up to `target`, and then at `target` itself unless that
  // was a boundary; at each stop the clock already stands there when
  // `stop(units, is_boundary)` is called.
  template <class Stop>
  void AdvanceTo(int64_t target, Stop&& stop) {
    for (int64_t next = NextBoundary(now_); next <= target; next += kUnitsPerRefresh) {
      now_ = next;
      stop(next, true);
    }
    if (now_ != target) {
      now_ = target;
      stop(target, false);
    }
  }

  // The next refresh boundary, as WaitRetrace moves to it.
  void WaitRetrace(auto&& stop) { AdvanceTo(NextBoundary(now_), stop); }
  void Delay(int ms, auto&& stop) { AdvanceTo(now_ + int64_t{ms} * kUnitsPerMs, stop); }

 private:
  int64_t now_ = 0;
};

// When the music's ticks are processed: tick n (n = 0, 1, ...) at the time of
// the start + n ticks.
class TickSchedule {
 public:
  void Start(int64_t units) { start_ = units; }
  int64_t StartTime() const { return start_; }
  int64_t TimeOf(int64_t tick) const { return start_ + tick * kUnitsPerTick; }
  // The last tick at or before `units`; -1 before the first.
  int64_t LastTickAt(int64_t units) const {
    return units < start_ ? -1 : (units - start_) / kUnitsPerTick;
  }

 private:
  int64_t start_ = 0;
};

}  // namespace platform::show_clock
