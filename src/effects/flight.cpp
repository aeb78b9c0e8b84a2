#include "effects/flight.h"

#include "assets/blitters.h"
#include "screen/frame.h"

namespace effects {

namespace {

constexpr int kStep = 6;

}  // namespace

void FlyAlongLine(int x1, int y1, int x2, int y2) {
  // The stepping of a line, with every move (and so every increment of the
  // decision value) six times as long.
  screen::LineSteps s = screen::PlanLine(x1, y1, x2, y2);
  const int steps = s.count / kStep;
  int x = x1;
  int y = y1;
  for (int k = 1; k <= steps; ++k) {
    assets::DrawEgg(x, y);
    screen::PresentAndRestore();
    if (s.d < 0) {
      s.d += kStep * s.straight_inc;
      x += kStep * s.straight_x;
      y += kStep * s.straight_y;
    } else {
      s.d += kStep * s.diagonal_inc;
      x += kStep * s.step_x;
      y += kStep * s.step_y;
    }
  }
  // Landed: the fried egg stands where the whole steps reached, which is in
  // general a few pixels short of the target.
  assets::DrawFriedEgg(x, y);
  screen::PresentAndRestore();
}

}  // namespace effects
