#pragma once
// The picture blitters: each copies its column-major working array onto the
// active page at a top-left position, skipping its own transparent index,
// and keeps pixels on the page by its own rule.
#include <cstdint>

namespace assets {

void DrawLogo(int x, int y);      // key 15; rows outside 0..199 skipped
void DrawNest(int x, int y);      // key 103; rows above 0 skipped
void DrawEgg(int x, int y);       // key 103; fully clipped
void DrawFriedEgg(int x, int y);  // key 103; fully clipped
void DrawTuft(int x, int y);      // key 15; rows and columns outside the page skipped

// Which way the hen looks: as drawn, or mirrored left to right (then the
// frame lands five pixels further right).
enum class Facing { kAsDrawn, kMirrored };
// Frame 1 or 2; key 15; rows outside 0..199 skipped.
void DrawHen(int frame, int x, int y, Facing facing);

// Writes the colour only over a pixel of colour 0 on the page.
void PutPixelIfBlack(int x, int y, uint8_t color);

}  // namespace assets
