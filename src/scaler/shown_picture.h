#pragma once
// Change detection: which parts of the 320x200 picture look different from
// the picture a target already holds, so that only those are scaled again.
#include <cstdint>
#include <cstring>

namespace scaler {

// The part of a source row that changed: columns first..last (none when
// first > last).
struct Span {
  int first;
  int last;
};

// For each of the 200 source rows, the columns whose pixel now shows another
// colour than in the picture shown before (`shown` with `shown_colours`):
// its index changed, or the colour of its index did. Colours are in the
// output's format, as Scale takes them.
void FindChanges(const uint8_t* shown, const uint32_t* shown_colours, const uint8_t* screen, const uint32_t* colours,
                 Span* spans);

// The picture a target holds, so that the next one is scaled only where it
// looks different (Scale's span form needs the target to hold the picture
// before). All zero at rest: it can live in zeroed memory without start-up code.
class ShownPicture {
 public:
  // The spans of `screen` under `colours` that look different from the
  // picture held (all of it when none is held, or after Forget); then holds
  // this one.
  void Next(const uint8_t* screen, const uint32_t* colours, Span* spans);
  // The target lost its picture (a new window, an exposure, a new size).
  void Forget() { held_ = false; }
  bool held() const { return held_; }
  // Whether the picture held is `screen` (its colours aside).
  bool Holds(const uint8_t* screen) const { return held_ && std::memcmp(screen_, screen, sizeof screen_) == 0; }
  const uint32_t* colours() const { return colours_; }

 private:
  uint8_t screen_[320 * 200] = {};
  uint32_t colours_[256] = {};
  bool held_ = false;
};

}  // namespace scaler
