#pragma once
// The wireframe globe's model and counters, kept in one place where the grid
// scene builds them, so that the tests can look at them.
#include <cstdint>

#include "engine3d/matrix.h"
#include "engine3d/objects.h"

namespace sequencer::grid {

constexpr int kRings = 9;  // latitude rings, the first and the last a pole
constexpr int kMeridians = 20;

struct State {
  engine3d::Point3D points[kRings][kMeridians];       // [i - 1][j - 1]: ring i, meridian j
  engine3d::Edge3D latitude[kRings][kMeridians];      // point [i][j] to [i][j + 1], wrapping
  engine3d::Edge3D meridian[kRings - 1][kMeridians];  // point [i][j] to [i + 1][j]
  engine3d::Viewport3D viewport;
  engine3d::Matrix4 base;  // the fixed view, tilted
  int16_t t, s;            // spin and tumble angles, degrees
  int16_t h, hue_step;     // line colour offset and its direction
  int16_t n;               // shrink steps done
};

extern State g_grid;

}  // namespace sequencer::grid
