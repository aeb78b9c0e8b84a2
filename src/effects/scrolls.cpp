#include "effects/scrolls.h"

#include <algorithm>
#include <cstring>

#include "screen/screen.h"

namespace effects {

namespace {

// A shift outside 0..200 would make the copy's length negative, that is a
// copy far past both pages; it is taken as the nearest end of the range.
int InRange(int n) { return std::clamp(n, 0, 200); }

}  // namespace

void ScrollViewUp(int n) {
  n = InRange(n);
  std::memcpy(screen::Page(0), screen::Page(1) + 320 * n, static_cast<size_t>(200 - n) * 320);
}

void ScrollViewDown(int n) {
  n = InRange(n);
  std::memcpy(screen::Page(0) + 320 * n, screen::Page(1), static_cast<size_t>(200 - n) * 320);
}

void ScrollPageUp() {
  // Overlapping upward move: memmove copies as a forward move would.
  std::memmove(screen::Page(2), screen::Page(2) + 640, 63360);
}

void ScrollLowerHalf() { std::memmove(screen::Page(2) + 32000, screen::Page(2) + 32320, 31680); }

}  // namespace effects
