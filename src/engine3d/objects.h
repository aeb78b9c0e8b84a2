#pragma once
// The drawable side of the 3D engine: the viewport that maps a window of the
// projected plane onto the screen, the projection of one point, and the
// point, egg and edge objects with their one virtual Draw. The scenes keep
// these objects in static arrays and set each one up in place with Init.
#include <cstdint>

#include "engine3d/matrix.h"

namespace engine3d {

struct Viewport3D {
  int16_t x0, x1, y0, y1;  // screen columns and rows that show the window's ends
  float wx0, wx1, wy0, wy1;  // the world window; larger Y lies lower on the screen

  void Init(int16_t sx0, int16_t sx1, int16_t sy0, int16_t sy1, float world_x0, float world_x1,
            float world_y0, float world_y1);
};

class Point3D {
 public:
  float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;

  // The coordinates come rotated: Init(a, b, c) makes (x, y, z) = (c, a, b).
  void Init(float a, float b, float c);

  // One pixel in the current colour (the plain point).
  virtual void Draw(const Matrix4& matrix, const Viewport3D& viewport) const;
};

// A point drawn as the small egg, hanging below and right of its position.
class SpritePoint3D : public Point3D {
 public:
  void Draw(const Matrix4& matrix, const Viewport3D& viewport) const override;
};

// A line between two points it does not own, drawn from p1 towards p2.
class Edge3D {
 public:
  const Point3D* p1 = nullptr;
  const Point3D* p2 = nullptr;

  void Init(const Point3D& first, const Point3D& second);

  virtual void Draw(const Matrix4& matrix, const Viewport3D& viewport) const;
};

// order[] becomes the numbers 1..count sorted by ascending keys[n - 1]
// (the nearest first), by plain exchanges that never swap equal keys.
void SortByDepth(const float keys[], int16_t order[], int count);

// The screen position of a point seen through `matrix` and `viewport`; the
// fourth coordinate is taken as 1. False, with (sx, sy) untouched, where the
// projection is undefined (W = 0 or a window of zero width): no scene makes
// one, and the objects skip such a point rather than draw it anywhere.
bool ProjectPoint(const Matrix4& matrix, const Viewport3D& viewport, const Point3D& point, int16_t& sx,
                  int16_t& sy);

}  // namespace engine3d
