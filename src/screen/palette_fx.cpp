/*
 * Fades the live palette to black through a local copy, and rotates it through the copy and
 * position in show::g_show.palette_cycle. SavePalette must run before CyclePalette: it leaves
 * CyclePos one entry on, so the first cycle already writes each colour one index higher.
 */
#include "screen/palette_fx.h"

#include "platform/platform.h"
#include "screen/screen.h"
#include "show/context.h"

namespace screen {

void DimPalette(Palette palette) {
  for (int k = 0; k < kPaletteBytes; ++k) {
    if (palette[k] > 0) --palette[k];
  }
}

void FadeToBlack() {
  Palette copy;
  GetPalette(copy);
  for (int step = 0; step < 64; ++step) {
    DimPalette(copy);
    platform::Delay(30);
    WaitRetrace();
    SetPalette(copy);
  }
}

void SavePalette() {
  PaletteCycle& cycle = show::g_show.palette_cycle;
  for (int k = 0; k <= kPaletteBytes; k += 3) {
    GetRGB(cycle.CyclePos, cycle.saved[k], cycle.saved[k + 1], cycle.saved[k + 2]);
    ++cycle.CyclePos;
  }
}

void CyclePalette() {
  PaletteCycle& cycle = show::g_show.palette_cycle;
  for (int k = 0; k <= kPaletteBytes; k += 3) {
    SetRGB(cycle.CyclePos, cycle.saved[k], cycle.saved[k + 1], cycle.saved[k + 2]);
    // Repeated after each write, so a colour landing on entry 0 is blacked out at once.
    SetRGB(0, 0, 0, 0);
    ++cycle.CyclePos;
  }
}

}  // namespace screen
