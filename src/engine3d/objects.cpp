#include "engine3d/objects.h"

#include <cmath>
#include <utility>

#include "assets/blitters.h"
#include "screen/screen.h"

namespace engine3d {

namespace {

// origin + nearest(offset) as a 16-bit value, wrapping as a 16-bit sum does;
// the rounding goes to the even neighbour on a half (the default mode).
int16_t WrappedSum(int16_t origin, double offset) {
  const double n = std::fmod(std::nearbyint(offset), 65536.0);  // exact, for any size
  return static_cast<int16_t>(static_cast<uint16_t>(origin + static_cast<int32_t>(n)));
}

}  // namespace

void Viewport3D::Init(int16_t sx0, int16_t sx1, int16_t sy0, int16_t sy1, float world_x0,
                      float world_x1, float world_y0, float world_y1) {
  x0 = sx0;
  x1 = sx1;
  y0 = sy0;
  y1 = sy1;
  wx0 = world_x0;
  wx1 = world_x1;
  wy0 = world_y0;
  wy1 = world_y1;
}

void Point3D::Init(float a, float b, float c) {
  x = c;
  y = a;
  z = b;
  w = 1.0f;
}

bool ProjectPoint(const Matrix4& m, const Viewport3D& v, const Point3D& p, int16_t& sx, int16_t& sy) {
  const double px = p.x, py = p.y, pz = p.z;
  // Each sum from left to right in double, stored as a float. Column 3 (the
  // depth) is not needed here.
  const float big_x = static_cast<float>(px * m(1, 1) + py * m(2, 1) + pz * m(3, 1) + m(4, 1));
  const float big_y = static_cast<float>(px * m(1, 2) + py * m(2, 2) + pz * m(3, 2) + m(4, 2));
  const float big_w = static_cast<float>(px * m(1, 4) + py * m(2, 4) + pz * m(3, 4) + m(4, 4));

  const double width = static_cast<double>(v.wx1) - v.wx0;
  const double height = static_cast<double>(v.wy1) - v.wy0;
  if (big_w == 0.0f || width == 0.0 || height == 0.0) return false;
  const auto columns = static_cast<int16_t>(v.x1 - v.x0);
  const auto rows = static_cast<int16_t>(v.y1 - v.y0);
  const float kx = static_cast<float>(columns / width);
  const float ky = static_cast<float>(rows / height);

  // The window's low corner comes off before the division by W.
  const double ox = (static_cast<double>(kx) * big_x - static_cast<double>(v.wx0) * kx) / big_w;
  const double oy = (static_cast<double>(ky) * big_y - static_cast<double>(v.wy0) * ky) / big_w;
  if (!std::isfinite(ox) || !std::isfinite(oy)) return false;
  sx = WrappedSum(v.x0, ox);
  sy = WrappedSum(v.y0, oy);
  return true;
}

void SortByDepth(const float keys[], int16_t order[], int count) {
  // order[] and keys[] are counted from 1 in the loop bounds.
  for (int n = 1; n <= count; ++n) order[n - 1] = static_cast<int16_t>(n);
  for (int i = 1; i <= count - 1; ++i) {
    for (int j = i; j <= count - 1; ++j) {
      if (keys[order[i - 1] - 1] > keys[order[j] - 1]) std::swap(order[i - 1], order[j]);
    }
  }
}

void Point3D::Draw(const Matrix4& matrix, const Viewport3D& viewport) const {
  int16_t sx, sy;
  if (ProjectPoint(matrix, viewport, *this, sx, sy)) screen::PutPixel(sx, sy, screen::CurrentColor());
}

void SpritePoint3D::Draw(const Matrix4& matrix, const Viewport3D& viewport) const {
  int16_t sx, sy;
  // The egg's top-left pixel sits 8 right of and 9 below the point; the
  // egg clips itself.
  if (ProjectPoint(matrix, viewport, *this, sx, sy)) assets::DrawEgg(sx + 8, sy + 9);
}

void Edge3D::Init(const Point3D& first, const Point3D& second) {
  p1 = &first;
  p2 = &second;
}

void Edge3D::Draw(const Matrix4& matrix, const Viewport3D& viewport) const {
  int16_t sx1, sy1, sx2, sy2;
  if (!ProjectPoint(matrix, viewport, *p1, sx1, sy1)) return;
  if (!ProjectPoint(matrix, viewport, *p2, sx2, sy2)) return;
  // From the first end towards the second: the middle pixels depend on it.
  screen::Line(sx1, sy1, sx2, sy2);
}

}  // namespace engine3d
