#pragma once
// The title star field: 200 stars flying out of the screen centre, drawn
// only over black, while five big words open and close in the lower middle.
#include <cstdint>

namespace effects {

struct Star {
  int32_t x;  // -160000..159992 in steps of 8
  int32_t y;  // -100000..99995 in steps of 5, positive is down
  int32_t z;  // depth, 1..999 while visible; falls by 5 a frame
};

constexpr int kStarCount = 200;
constexpr int kStarfieldFrames = 1300;

// One run's state; TitleStarfield starts it afresh on every call.
struct StarfieldState {
  Star stars[kStarCount];  // star i (1..200) is stars[i - 1]
  int32_t frame;           // F, frames drawn so far
  int32_t word;            // W, 1..5
  int32_t level;           // 0 (whole word) .. 10 (nothing)
  int32_t delay;           // frames until the level moves again
  bool closing;
};

extern StarfieldState g_starfield;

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
