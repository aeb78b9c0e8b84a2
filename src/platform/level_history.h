#pragma once
// The levels of the tick being heard. A card renders the song ahead of what
// is heard (a device buffer, a worklet's queue, the virtual clock's lead);
// it records each tick's level block with the position at which the tick
// begins (in the card's own count: output frames or show time), and the
// level bars ask for the block of the last tick begun at the position being
// heard. Fixed size, no allocation, all zero at rest (so a card in static
// storage needs no start-up code).
#include <cstdint>
#include <cstring>

namespace platform {

class LevelHistory {
 public:
  // Far more ticks than any card renders ahead.
  static constexpr int kTicks = 64;

  void Clear() {
    count_ = 0;
    next_ = 0;
  }

  // Positions only grow from one record to the next.
  void Record(int64_t start, const uint8_t levels[8]) {
    Entry& e = entries_[next_];
    e.start = start;
    std::memcpy(e.levels, levels, 8);
    next_ = (next_ + 1) % kTicks;
    if (count_ < kTicks) ++count_;
  }

  // The block of the last tick begun at or before `position`; false (and
  // `out` untouched) when none of the recorded ticks has begun by then.
  bool HeardAt(int64_t position, uint8_t out[8]) const {
    for (int i = 1; i <= count_; ++i) {
      const Entry& e = entries_[(next_ - i + kTicks) % kTicks];
      if (e.start <= position) {
        std::memcpy(out, e.levels, 8);
        return true;
      }
    }
    return false;
  }

 private:
  struct Entry {
    int64_t start = 0;
    uint8_t levels[8] = {};
  };
  Entry entries_[kTicks] = {};
  int count_ = 0;
  int next_ = 0;  // where the next record goes
};

}  // namespace platform
