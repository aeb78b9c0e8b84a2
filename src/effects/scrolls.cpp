#include "effects/scrolls.h"

#include <cstring>

#include "screen/screen.h"

namespace effects {

void ScrollViewUp(int n) {
  std::memcpy(screen::Page(0), screen::Page(1) + 320 * n, static_cast<size_t>(200 - n) * 320);
}

void ScrollViewDown(int n) {
  std::memcpy(screen::Page(0) + 320 * n, screen::Page(1), static_cast<size_t>(200 - n) * 320);
}

void ScrollPageUp() {
  // Overlapping upward move: memmove copies as a forward move would.
  std::memmove(screen::Page(2), screen::Page(2) + 640, 63360);
}

void ScrollLowerHalf() { std::memmove(screen::Page(2) + 32000, screen::Page(2) + 32320, 31680); }

}  // namespace effects
