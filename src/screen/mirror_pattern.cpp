#include "screen/mirror_pattern.h"

#include <cmath>
#include <cstdint>
#include <numbers>

#include "screen/round.h"
#include "screen/screen.h"

namespace screen {

void DrawMirrorPattern() {
  // Band k is the same wave for every k, shifted one column further right;
  // the later band wins where they overlap. The swapped copies run off the
  // page (x reaches 293 as a row) and are clipped.
  int k = 1;
  int t = 0;
  for (;;) {
    const int r = Round(40.0 * std::sin(7.0 * t * std::numbers::pi / 199.0));
    const int x = k + 55 + r;
    const int y = t;
    ++t;
    const auto c = static_cast<uint8_t>(k);
    PutPixelClip(x, y, c);
    PutPixelClip(kLastX - x, y, c);
    PutPixelClip(kLastX - x, kLastY - y, c);
    PutPixelClip(x, kLastY - y, c);
    PutPixelClip(y, x, c);
    PutPixelClip(kLastX - y, x, c);
    PutPixelClip(kLastX - y, kLastY - x, c);
    PutPixelClip(y, kLastY - x, c);
    if (t > 199) {
      t = 0;
      ++k;
    }
    if (k == 199) return;
  }
}

void BuildRampPalette() {
  // Later passes overwrite the overlapping ends of earlier ones, so the
  // out-of-range components (64, -1) written at entries 32, 64 and 160
  // never survive; the last pass wraps round onto entries 0..4.
  for (int i = 0; i <= 255; ++i) SetRGB(static_cast<uint8_t>(i), 0, 0, 0);
  auto pass = [](int first, auto colour) {
    for (int i = 0; i <= 32; ++i) {
      const auto [r, g, b] = colour(i);
      SetRGB(static_cast<uint8_t>(first + i), static_cast<uint8_t>(r), static_cast<uint8_t>(g),
             static_cast<uint8_t>(b));
    }
  };
  struct Rgb {
    int r, g, b;
  };
  pass(0, [](int i) { return Rgb{2 * i, i, i / 2}; });
  pass(32, [](int i) { return Rgb{63 - 2 * i, 32 - i, 32 - i / 2}; });
  pass(64, [](int i) { return Rgb{0, i, i}; });
  pass(96, [](int i) { return Rgb{0, 32 - i, 32 - i}; });
  pass(128, [](int i) { return Rgb{2 * i, 2 * i, 0}; });
  pass(156, [](int i) { return Rgb{50 - i, 50 - i, 0}; });
  pass(196, [](int i) { return Rgb{i, 0, i}; });
  pass(228, [](int i) { return Rgb{i, 0, i}; });
}

}  // namespace screen
