#pragma once
// The ring half's model and counters, kept in one place where the dots and
// ring scene builds them, so that the tests can look at them.
#include <cstdint>

#include "engine3d/matrix.h"
#include "engine3d/objects.h"

namespace sequencer::ring {

constexpr int kBalls = 44;
constexpr int kFrames = 500;

struct Vec3 {
  float x, y, z;
};

struct State {
  Vec3 RingModel[kBalls];                      // [n - 1]: four rings of 11
  engine3d::SpritePoint3D BallPoints[kBalls];  // [n - 1]: the drawn model
  float depth[kBalls];                         // [n - 1]: this frame's depth key of ball n
  int16_t order[kBalls];                       // ball numbers (1..44), farthest last
  engine3d::Viewport3D viewport;
  int16_t f, a, b;  // frame, spin and tilt angles (degrees)
  int16_t r, size_step;
};

extern State g_ring;

// Four rings of radius 2 about the y axis at heights 1.5, 0.5, -0.5, -1.5,
// 11 points each, the first of every ring at (0, y, 2).
void BuildRing();

// order[] becomes 1..44 sorted by ascending keys[egg - 1], by plain
// exchanges that never swap equal keys.
void SortByDepth(const float keys[kBalls], int16_t order[kBalls]);

}  // namespace sequencer::ring
