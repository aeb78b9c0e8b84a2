#pragma once
// The fade to black and the palette rotation built on the palette access.
#include "screen/palette.h"

namespace screen {

// Every component above 0 one level down: one step of every fade.
void DimPalette(Palette palette);

// 64 steps of one level down for every component, each after 30 ms and a
// refresh wait: darker colours reach black first.
void FadeToBlack();
// Takes 257 entries from the show's CyclePos on (the first one twice); each
// call moves CyclePos by 257 entries, which is one entry round the 256.
void SavePalette();
// Writes the saved 257 entries back from CyclePos on, entry 0 kept black.
void CyclePalette();

}  // namespace screen
