#pragma once
// The rising floor on the background page and the blue glow of its colours.
// The phase and the strip colour base carry from the title scene's unseen
// pre-roll into the grid scene, which sets them itself before it steps:
// the show's floor (FloorPhase, FloorBase, GlowStep; all 0 as a show starts).
#include <cstdint>

namespace effects {

// The 11-pixel ramp base..base+10 at x..x+10 of row 199 on `page`, clipped;
// the active page is the same afterwards.
void DrawBottomStrip(int x, int base, uint8_t page);

// One step on page 2: clear row 199, paint the swaying mirrored ramps, move
// the page up two rows. Leaves page 1 active and the current colour 0.
void ScrollingFloorStep();

// One step of the blue pulse on palette entries 1..11 around entry 6.
void PulseGlow();

}  // namespace effects
