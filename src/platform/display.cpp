// The display memory and colour table every backend presents from, and the
// random generator.
#include <random>

#include "platform/backend.h"
#include "platform/platform.h"

namespace platform {

namespace {

DisplayState g_display{};
std::mt19937 g_random;

}  // namespace

DisplayState& Display() { return g_display; }

uint8_t* Screen() { return g_display.screen; }

const uint8_t* LivePalette() { return g_display.palette; }

void SetPaletteEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
  uint8_t* e = g_display.palette + 3 * index;
  e[0] = red & 63;
  e[1] = green & 63;
  e[2] = blue & 63;
}

void GetPaletteEntry(uint8_t index, uint8_t& red, uint8_t& green, uint8_t& blue) {
  const uint8_t* e = g_display.palette + 3 * index;
  red = e[0];
  green = e[1];
  blue = e[2];
}

void PaletteToArgb(const uint8_t* palette, uint32_t* argb256) {
  for (int i = 0; i < 256; ++i) {
    const uint8_t* e = palette + 3 * i;
    argb256[i] = 0xFF000000u | (uint32_t{SixToEight(e[0])} << 16) |
                 (uint32_t{SixToEight(e[1])} << 8) | uint32_t{SixToEight(e[2])};
  }
}

void ScreenToArgb(const uint8_t* screen, const uint32_t* argb256, uint32_t* out) {
  for (int i = 0; i < kPageBytes; ++i) out[i] = argb256[screen[i]];
}

void SeedRandomWith(uint32_t seed) { g_random.seed(seed); }

uint32_t Random(uint32_t n) {
  // The top bits of the generator's output scaled to n: the same on every machine.
  return static_cast<uint32_t>((uint64_t{g_random()} * n) >> 32);
}

}  // namespace platform
