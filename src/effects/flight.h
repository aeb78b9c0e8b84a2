#pragma once
// The small egg's flight across the opening picture: six pixels per frame
// along the line's longer axis, then one frame of the fried egg where the
// flight ended.
namespace effects {

// Draws on page 1 (which must be active) over the background of page 2 and
// shows every frame; (max(|x2 - x1|, |y2 - y1|) + 1) / 6 steps plus the
// landing frame. Leaves page 1 equal to page 2. No key poll.
void FlyAlongLine(int x1, int y1, int x2, int y2);

}  // namespace effects
