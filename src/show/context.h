#pragma once
// Everything the show's layers change while it plays, in one object: the
// drawing state, the palette the morph changes, the palette rotation, the
// floor, the star field, the sine dots, the music's status and the scenes'
// own variables. StartFresh gives each show the same start, so a second show
// in one process (the page's "play again", a loop) plays like the first.
// Fixed-size arrays only: nothing here is allocated once the show runs.
#include <cstdint>

#include "engine3d/matrix.h"
#include "engine3d/objects.h"
#include "platform/platform.h"
#include "screen/palette.h"

namespace screen {

constexpr int kMaxPages = 10;

struct State {
  uint8_t* pages[kMaxPages + 1];  // entry 0 is the screen
  uint8_t page_count;
  uint8_t active;
  uint8_t color;
};

// The palette rotation: where the next SavePalette or CyclePalette starts,
// and the 257 entries it saved.
struct PaletteCycle {
  uint8_t CyclePos;
  uint8_t saved[kPaletteBytes + 3];
};

}  // namespace screen

namespace effects {

struct Floor {
  int16_t FloorPhase;
  int16_t FloorBase;
  int16_t GlowStep;
};

struct Star {
  int32_t x;  // -160000..159992 in steps of 8
  int32_t y;  // -100000..99995 in steps of 5, positive is down
  int32_t z;  // depth, 1..999 while visible; falls by 5 a frame
};

constexpr int kStarCount = 200;

// One run of the star field; TitleStarfield starts it afresh on every call.
struct StarfieldState {
  Star stars[kStarCount];  // star i (1..200) is stars[i - 1]
  int32_t frame;           // F, frames drawn so far
  int32_t word;            // W, 1..5
  int32_t level;           // 0 (whole word) .. 10 (nothing)
  int32_t delay;           // frames until the level moves again
  bool closing;
};

// Filled by the dots-and-ring scene, read by the swarm.
struct SineDotsState {
  uint8_t SineTableA[1100];
  uint8_t SineTableB[1200];
};

}  // namespace effects

namespace music {

struct State {
  int card;          // the player's card number; 0 when none is in use
  const char* file;  // the module file's name as made (another may own "vorka.mod")
};

}  // namespace music

namespace sequencer {

// The variables the scenes share.
struct State {
  screen::Palette PreMorphPalette;
  screen::Palette MorphTarget;
  screen::Palette WorkPalette;
  int16_t SceneX;
  int16_t SceneY;
  uint8_t CurtainDir;
  uint8_t StatusCopy[8];
  int16_t CreditLine;
  int16_t CreditRow;
};

// The wireframe globe's model and counters.
struct GridState {
  static constexpr int kRings = 9;  // latitude rings, the first and the last a pole
  static constexpr int kMeridians = 20;
  engine3d::Point3D points[kRings][kMeridians];       // [i - 1][j - 1]: ring i, meridian j
  engine3d::Edge3D latitude[kRings][kMeridians];      // point [i][j] to [i][j + 1], wrapping
  engine3d::Edge3D meridian[kRings - 1][kMeridians];  // point [i][j] to [i + 1][j]
  engine3d::Viewport3D viewport;
  engine3d::Matrix4 base;  // the fixed view, tilted
  int16_t t, s;            // spin and tumble angles, degrees
  int16_t h, hue_step;     // line colour offset and its direction
  int16_t n;               // shrink steps done
};

// The ring of eggs' model and counters.
struct RingState {
  static constexpr int kBalls = 44;
  struct Vec3 {
    float x, y, z;
  };
  Vec3 RingModel[kBalls];                      // [n - 1]: four rings of 11
  engine3d::SpritePoint3D BallPoints[kBalls];  // [n - 1]: the drawn model
  float depth[kBalls];                         // [n - 1]: this frame's depth key of ball n
  int16_t order[kBalls];                       // ball numbers (1..44), farthest last
  engine3d::Viewport3D viewport;
  int16_t f, a, b;  // frame, spin and tilt angles (degrees)
  int16_t r, size_step;
};

}  // namespace sequencer

namespace show {

struct Context {
  screen::State screen;
  // The stored palette in 6 bits once the assets are prepared; the title
  // morph changes it in place.
  screen::Palette BasePalette;
  screen::PaletteCycle palette_cycle;
  effects::Floor floor;
  effects::StarfieldState starfield;
  effects::SineDotsState sine_dots;
  music::State music;
  sequencer::State intro;
  sequencer::GridState grid;
  sequencer::RingState ring;
};

// The one show of the process at a time. It stays in static storage rather
// than on a stack: the page runs the show on a small one.
extern Context g_show;

// A new show's state: every member as at program start, the screen as page
// 0, and the pages of a show that never reached DonePages (a failure or a
// signal ended it) given back.
void StartFresh();

}  // namespace show
