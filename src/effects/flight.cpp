#include "effects/flight.h"

#include <cstdlib>

#include "assets/blitters.h"
#include "screen/screen.h"

namespace effects {

namespace {

constexpr int kStep = 6;

void ShowAndRestore() {
  screen::WaitRetrace();
  screen::CopyPage(1, 0);
  screen::CopyPage(2, 1);
}

}  // namespace

void FlyAlongLine(int x1, int y1, int x2, int y2) {
  // The decision-variable stepping of a line, with every move (and so every
  // increment of the decision value) six times as long.
  const int dx = std::abs(x2 - x1);
  const int dy = std::abs(y2 - y1);
  const int sx = x1 > x2 ? -kStep : kStep;
  const int sy = y1 > y2 ? -kStep : kStep;
  int n, d, straight_inc, diagonal_inc, straight_x, straight_y;
  if (dx >= dy) {
    n = dx + 1;
    d = 2 * dy - dx;
    straight_inc = 2 * dy;
    diagonal_inc = 2 * (dy - dx);
    straight_x = sx;
    straight_y = 0;
  } else {
    n = dy + 1;
    d = 2 * dx - dy;
    straight_inc = 2 * dx;
    diagonal_inc = 2 * (dx - dy);
    straight_x = 0;
    straight_y = sy;
  }
  const int steps = n / kStep;

  int x = x1;
  int y = y1;
  for (int k = 1; k <= steps; ++k) {
    assets::DrawBall(x, y);
    ShowAndRestore();
    if (d < 0) {
      d += kStep * straight_inc;
      x += straight_x;
      y += straight_y;
    } else {
      d += kStep * diagonal_inc;
      x += sx;
      y += sy;
    }
  }
  // Landed: the fried egg stands where the whole steps reached, which is in
  // general a few pixels short of the target.
  assets::DrawBigBall(x, y);
  ShowAndRestore();
}

}  // namespace effects
