#pragma once
// The title star field: 200 stars flying out of the screen centre, drawn
// only over black, while five big words open and close in the lower middle.
// Its state is the show's star field (StarfieldState).
#include "show/context.h"

namespace effects {

constexpr int kStarfieldFrames = 1300;

// New star i (1..200) anywhere in depth 10..999; RespawnStar puts it far
// away, at 900..999. Random numbers are drawn x, then y, then z.
void SpawnStar(int i);
void RespawnStar(int i);

// Spawns all stars, makes page 1 active and resets the word sequence.
void StartStarfield();
// The word part of one frame: counts the frame, follows the word schedule,
// draws the current word on the active page and moves its level.
void StepWords();
// Moves every star 5 nearer, draws it with PutPixelIfBlack and replaces
// those that reached the viewer or left the screen.
void MoveStars();

// The whole star field: 1300 frames, or until a key is waiting. Page 1 is
// active on return.
void TitleStarfield();

}  // namespace effects
