#pragma once
// 4x4 single-precision matrices acting on row vectors (x, y, z, 1) from the
// left. In A·B, A acts on a point first. Elements are stored as floats; every
// value that goes into one is worked out in double and rounded once.
#include <cstdint>

namespace engine3d {

struct Matrix4 {
  float m[4][4];  // m[i - 1][j - 1] is element (i, j), row i, column j

  // Element (i, j) with i and j counted from 1, as the matrix formulas in this engine count them.
  float operator()(int i, int j) const { return m[i - 1][j - 1]; }
  float& operator()(int i, int j) { return m[i - 1][j - 1]; }
};

// pi * degrees / 180 with pi to 64 significand bits, the product first.
float DegToRad(float degrees);

// T = A·B. A and B are copied first, so T may be either of them.
void MatMul(const Matrix4& a, const Matrix4& b, Matrix4& t);

// The builders overwrite all 16 elements.
void MatTranslate(float tx, float ty, float tz, Matrix4& m);
void MatRotX(float angle, Matrix4& m);  // radians
void MatRotY(float angle, Matrix4& m);
void MatRotZ(float angle, Matrix4& m);
void MatScale(float sx, float sy, float sz, Matrix4& m);
// The fixed view: turned -45 degrees about z, then 45 about y, then the
// rotated y, z, x moved to columns 1, 2, 3 with W = 1 - (rotated z) / d.
void MatView(float distance, Matrix4& m);

}  // namespace engine3d
