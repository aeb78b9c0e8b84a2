#pragma once
// The fade to black and the palette rotation built on the palette access.
#include <cstdint>

namespace screen {

// Where the next SavePalette or CyclePalette starts; each call moves it by
// 257 entries, which is one entry round the 256.
extern uint8_t CyclePos;

void ResetPaletteEffects();

// 64 steps of one level down for every component, each after 30 ms and a
// refresh wait: darker colours reach black first.
void FadeToBlack();
// Takes 257 entries from CyclePos on (the first one twice).
void SavePalette();
// Writes the saved 257 entries back from CyclePos on, entry 0 kept black.
void CyclePalette();

}  // namespace screen
