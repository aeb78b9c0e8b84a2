#pragma once
// The still picture of the pattern scene: 198 wavy bands mirrored into
// eight symmetric copies, and the palette of colour ramps that colours them
// before the rotation sets the bands flowing.
namespace screen {

// Bands 1..198, each in its own colour, on the active page; every pixel of
// the page is covered and colour 0 is never written.
void DrawMirrorPattern();

// Loads all 256 live entries with the ramps (entry 0 ends up (28, 0, 28)).
void BuildRampPalette();

}  // namespace screen
