#include "engine3d/matrix.h"

#include <cmath>

namespace engine3d {

namespace {

// Pi as the 80-bit extended type holds it; the conversion depends on it to
// give the single nearest to pi/4 for 45 degrees.
constexpr long double kPi = 3.14159265358979323851L;

void Identity(Matrix4& m) {
  for (auto& row : m.m) {
    for (float& e : row) e = 0.0f;
  }
  for (int i = 1; i <= 4; ++i) m(i, i) = 1.0f;
}

}  // namespace

float DegToRad(float degrees) {
  const long double product = kPi * static_cast<long double>(degrees);
  return static_cast<float>(product / 180.0L);
}

void MatMul(const Matrix4& a, const Matrix4& b, Matrix4& t) {
  const Matrix4 left = a;
  const Matrix4 right = b;
  for (int i = 1; i <= 4; ++i) {
    for (int j = 1; j <= 4; ++j) {
      float s = 0.0f;
      // The product of two floats is exact in double; the running sum is
      // rounded to single at every step, in this order.
      for (int k = 1; k <= 4; ++k) {
        s = static_cast<float>(static_cast<double>(left(i, k)) * right(k, j) + s);
      }
      t(i, j) = s;
    }
  }
}

void MatTranslate(float tx, float ty, float tz, Matrix4& m) {
  Identity(m);
  m(4, 1) = tx;
  m(4, 2) = ty;
  m(4, 3) = tz;
}

namespace {

// A rotation in the plane of axes i and j: from the identity, cos a on the
// diagonal, sin a at (i, j) and its negation at (j, i). The sine and cosine
// are evaluated from the single-precision angle in double and rounded once.
void Rotation(float angle, int i, int j, Matrix4& m) {
  const float c = static_cast<float>(std::cos(static_cast<double>(angle)));
  const float s = static_cast<float>(std::sin(static_cast<double>(angle)));
  Identity(m);
  m(i, i) = c;
  m(i, j) = s;
  m(j, i) = -s;
  m(j, j) = c;
}

}  // namespace

void MatRotX(float angle, Matrix4& m) { Rotation(angle, 2, 3, m); }

void MatRotY(float angle, Matrix4& m) { Rotation(angle, 3, 1, m); }

void MatRotZ(float angle, Matrix4& m) { Rotation(angle, 1, 2, m); }

void MatScale(float sx, float sy, float sz, Matrix4& m) {
  Identity(m);
  m(1, 1) = sx;
  m(2, 2) = sy;
  m(3, 3) = sz;
}

void MatView(float distance, Matrix4& m) {
  Matrix4 rz, ry, r;
  MatRotZ(DegToRad(-45.0f), rz);
  MatRotY(DegToRad(45.0f), ry);
  MatMul(rz, ry, r);

  Matrix4 p{};
  p(1, 3) = 1.0f;
  p(2, 1) = 1.0f;
  p(3, 2) = 1.0f;
  p(3, 4) = static_cast<float>(-1.0 / static_cast<double>(distance));
  p(4, 4) = 1.0f;
  MatMul(r, p, m);
}

}  // namespace engine3d
