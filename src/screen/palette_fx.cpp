/*
 * Animates the picture through its colours alone: one routine dims a local palette copy, the
 * others take a snapshot and replay it shifted.
 */
#include "screen/palette_fx.h"

#include <cstring>

#include "platform/platform.h"
#include "screen/screen.h"

namespace screen {

uint8_t CyclePos = 0;

namespace {

uint8_t g_saved[771];  // 257 entries

}  // namespace

void ResetPaletteEffects() {
  CyclePos = 0;
  std::memset(g_saved, 0, sizeof g_saved);
}

void FadeToBlack() {
  uint8_t copy[768];
  GetPalette(copy);
  for (int step = 0; step < 64; ++step) {
    for (uint8_t& c : copy) {
      if (c > 0) --c;
    }
    platform::Delay(30);
    WaitRetrace();
    SetPalette(copy);
  }
}

void SavePalette() {
  for (int k = 0; k <= 768; k += 3) {
    GetRGB(CyclePos, g_saved[k], g_saved[k + 1], g_saved[k + 2]);
    ++CyclePos;
  }
}

// After a save from position 0 the first replay starts at 1, so entry 5 shows old entry 4.
void CyclePalette() {
  for (int k = 0; k <= 768; k += 3) {
    SetRGB(CyclePos, g_saved[k], g_saved[k + 1], g_saved[k + 2]);
    SetRGB(0, 0, 0, 0);
    ++CyclePos;
  }
}

}  // namespace screen
