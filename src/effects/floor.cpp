#include "effects/floor.h"

#include <cmath>
#include <numbers>

#include "effects/scrolls.h"
#include "screen/round.h"
#include "screen/screen.h"
#include "show/context.h"

namespace effects {

void DrawBottomStrip(int x, int base, uint8_t page) {
  const uint8_t remembered = screen::ActivePageIndex();
  screen::SetActivePage(page);
  for (int k = 0; k <= 10; ++k) screen::PutPixelClip(x + k, screen::kLastY, static_cast<uint8_t>(base + k));
  screen::SetActivePage(remembered);
}

void ScrollingFloorStep() {
  Floor& floor = show::g_show.floor;
  // A quarter sway period is 10 phases; no value lies near a half, so the
  // rounding rule cannot show.
  const int s = screen::Round(20.0 * std::sin(floor.FloorPhase * 20.0 * std::numbers::pi / 400.0));

  screen::SetColor(0);
  screen::SetActivePage(2);
  screen::Line(0, screen::kLastY, screen::kLastX, screen::kLastY);
  screen::SetActivePage(1);

  for (int x = s; x <= 320; x += 25) {
    DrawBottomStrip(x, floor.FloorBase, 2);
    DrawBottomStrip(320 - x, floor.FloorBase, 2);
  }

  ++floor.FloorPhase;
  if (floor.FloorPhase > 40) floor.FloorPhase = 1;

  // Two rows up while only row 199 is repainted: row 198 is never touched,
  // so the floor alternates ramp rows with copies of it.
  ScrollPageUp();
}

void PulseGlow() {
  Floor& floor = show::g_show.floor;
  uint8_t r, g, b;
  screen::GetRGB(6, r, g, b);
  const auto v = static_cast<uint8_t>(b + floor.GlowStep);
  if (v > 60 || v < 40) floor.GlowStep = static_cast<int16_t>(-floor.GlowStep);  // v still used this time
  screen::SetRGB(6, r, g, v);
  for (int k = 1; k <= 5; ++k) {
    auto w = static_cast<uint8_t>(v - 10 * k);
    if (w > 100) w = 0;  // a negative difference wrapped round
    screen::SetRGB(static_cast<uint8_t>(6 - k), 0, 0, w);
    screen::SetRGB(static_cast<uint8_t>(6 + k), 0, 0, w);
  }
}

}  // namespace effects
