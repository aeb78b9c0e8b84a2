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

void SeedRandomWith(uint32_t seed) { g_random.seed(seed); }

uint32_t Random(uint32_t n) {
  // The top bits of the generator's output scaled to n: the same on every machine.
  return static_cast<uint32_t>((uint64_t{g_random()} * n) >> 32);
}

}  // namespace platform
