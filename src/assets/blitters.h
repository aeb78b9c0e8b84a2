#pragma once
// The picture blitters: each copies its column-major working array onto the
// active page at a top-left position, skipping its own transparent index,
// and keeps pixels on the page by its own rule.
#include <cstdint>

namespace assets {

void DrawLogo(int x, int y);     // key 15; rows outside 0..199 skipped
void DrawEmblem(int x, int y);   // key 103; rows above 0 skipped
void DrawBall(int x, int y);     // key 103; fully clipped
void DrawBigBall(int x, int y);  // key 103; fully clipped
// key 15; rows outside 0..199 skipped. mirror 1 draws as stored; any other
// value mirrors the frame left to right, five pixels further right.
void DrawFigure(int frame, int x, int y, int mirror);
void DrawBadge(int x, int y);    // key 15; rows and columns outside the page skipped

// Writes the colour only over a pixel of colour 0 on the page.
void PutPixelIfBlack(int x, int y, uint8_t color);

}  // namespace assets
