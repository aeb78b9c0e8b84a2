// Matrices, the projection through a viewport, and the three drawable objects.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "assets/blitters.h"
#include "engine3d/matrix.h"
#include "engine3d/objects.h"
#include "screen/screen.h"
#include "support/harness.h"

namespace {

using engine3d::Matrix4;
using engine3d::Viewport3D;

using Row = std::array<float, 4>;
using Rows = std::array<Row, 4>;

Rows RowsOf(const Matrix4& m) {
  Rows r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) r[i][j] = m.m[i][j];
  }
  return r;
}

Matrix4 FromRows(const Rows& r) {
  Matrix4 m;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) m.m[i][j] = r[i][j];
  }
  return m;
}

const Rows kIdentity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

// A matrix full of a value no builder writes, to see that nothing survives.
Matrix4 Garbage() { return FromRows({{{7, 7, 7, 7}, {7, 7, 7, 7}, {7, 7, 7, 7}, {7, 7, 7, 7}}}); }

// The row vector (x, y, z, 1) times m, column by column.
std::array<double, 4> Apply(const Matrix4& m, double x, double y, double z) {
  std::array<double, 4> out;
  for (int j = 0; j < 4; ++j) out[j] = x * m.m[0][j] + y * m.m[1][j] + z * m.m[2][j] + m.m[3][j];
  return out;
}

Viewport3D MakeViewport(int x0, int x1, int y0, int y1, float wx0, float wx1, float wy0, float wy1) {
  Viewport3D v;
  v.Init(static_cast<int16_t>(x0), static_cast<int16_t>(x1), static_cast<int16_t>(y0), static_cast<int16_t>(y1),
         wx0, wx1, wy0, wy1);
  return v;
}

struct Plain : engine3d::Point3D {};

TEST(Matrix, DegreesBecomeTheSingleNearestRadians) {
  EXPECT_EQ(engine3d::DegToRad(45), 0.785398185253143310546875f);
  EXPECT_EQ(engine3d::DegToRad(90), 1.57079637050628662109375f);
  EXPECT_EQ(engine3d::DegToRad(0), 0.0f);
  EXPECT_EQ(engine3d::DegToRad(-45), -0.785398185253143310546875f);
}

TEST(Matrix, NeutralBuildersGiveTheIdentityWhateverTheResultHeld) {
  std::vector<std::pair<const char*, void (*)(Matrix4&)>> cases = {
      {"RotX(0)", [](Matrix4& m) { engine3d::MatRotX(0, m); }},
      {"RotY(0)", [](Matrix4& m) { engine3d::MatRotY(0, m); }},
      {"RotZ(0)", [](Matrix4& m) { engine3d::MatRotZ(0, m); }},
      {"Scale(1, 1, 1)", [](Matrix4& m) { engine3d::MatScale(1, 1, 1, m); }},
      {"Translate(0, 0, 0)", [](Matrix4& m) { engine3d::MatTranslate(0, 0, 0, m); }},
  };
  for (const auto& [name, build] : cases) {
    Matrix4 m = Garbage();
    build(m);
    EXPECT_EQ(RowsOf(m), kIdentity) << name;
  }
}

TEST(Matrix, BuildersSetTheirElements) {
  Matrix4 m = Garbage();
  engine3d::MatTranslate(2, 3, 4, m);
  EXPECT_EQ(RowsOf(m), (Rows{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {2, 3, 4, 1}}}));
  m = Garbage();
  engine3d::MatScale(2, 3, 4, m);
  EXPECT_EQ(RowsOf(m), (Rows{{{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 0}, {0, 0, 0, 1}}}));
}

// The angle 90 degrees is slightly more than pi/2 once it is a single, so its
// cosine is a small negative number, not 0.
TEST(Matrix, QuarterTurnsKeepTheRoundedAnglesCosine) {
  const float quarter = engine3d::DegToRad(90);
  constexpr double kCos = -4.37e-8;
  struct Case {
    const char* name;
    void (*build)(float, Matrix4&);
    std::array<double, 3> in, out;
  };
  const std::vector<Case> cases = {
      {"RotZ", engine3d::MatRotZ, {1, 0, 0}, {kCos, 1, 0}},
      {"RotX", engine3d::MatRotX, {0, 1, 0}, {0, kCos, 1}},
      {"RotY", engine3d::MatRotY, {1, 0, 0}, {kCos, 0, -1}},
  };
  for (const Case& c : cases) {
    Matrix4 m = Garbage();
    c.build(quarter, m);
    const auto p = Apply(m, c.in[0], c.in[1], c.in[2]);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], c.out[k], 0.005e-8) << c.name << " coordinate " << k;
    EXPECT_EQ(p[3], 1.0) << c.name;
  }
}

TEST(Matrix, ProductAppliesTheLeftFactorFirst) {
  Matrix4 move, grow, t;
  engine3d::MatTranslate(1, 0, 0, move);
  engine3d::MatScale(2, 2, 2, grow);
  engine3d::MatMul(move, grow, t);  // moved, then scaled
  EXPECT_EQ(Apply(t, 0, 0, 0)[0], 2.0);
  engine3d::MatMul(grow, move, t);  // scaled, then moved
  EXPECT_EQ(Apply(t, 0, 0, 0)[0], 1.0);
}

TEST(Matrix, ProductMayBeWrittenOverEitherFactor) {
  const Matrix4 a = FromRows({{{1, 2, 3, 4}, {-5, 6, 0.5f, 8}, {9, -1, 2, 0.25f}, {3, 3, -7, 1}}});
  const Matrix4 b = FromRows({{{0.5f, 1, 0, 2}, {3, -2, 1, 0}, {1, 1, 1, 1}, {-4, 0.75f, 2, 5}}});
  Matrix4 third = Garbage();
  engine3d::MatMul(a, b, third);

  Matrix4 over_a = a;
  engine3d::MatMul(over_a, b, over_a);
  EXPECT_EQ(RowsOf(over_a), RowsOf(third));
  Matrix4 over_b = b;
  engine3d::MatMul(a, over_b, over_b);
  EXPECT_EQ(RowsOf(over_b), RowsOf(third));
  // Squaring in place reads both factors from the same matrix.
  Matrix4 square = a, expected;
  engine3d::MatMul(a, a, expected);
  engine3d::MatMul(square, square, square);
  EXPECT_EQ(RowsOf(square), RowsOf(expected));

  Matrix4 same;
  engine3d::MatMul(a, FromRows(kIdentity), same);
  EXPECT_EQ(RowsOf(same), RowsOf(a));
}

// Each step of the running sum is rounded to single, in the order k = 1..4:
// three additions of 0.3 units in the last place of 1 each vanish, though
// together (or added first) they would have raised the result by one unit.
TEST(Matrix, ProductSumsInOrderRoundingEachStep) {
  const float third_ulp = 0.3f * 0x1p-23f;
  const Matrix4 a = FromRows({{{1, third_ulp, third_ulp, third_ulp}, {third_ulp, third_ulp, third_ulp, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}}});
  const Matrix4 ones = FromRows({{{1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}}});
  Matrix4 t;
  engine3d::MatMul(a, ones, t);
  EXPECT_EQ(t.m[0][0], 1.0f);                // 1 first: each small term is lost
  EXPECT_EQ(t.m[1][0], 1.0f + 0x1p-23f);    // small terms first: they add up to 0.9 units
}

TEST(Matrix, ViewAtDistance100) {
  Matrix4 m = Garbage();
  engine3d::MatView(100, m);
  const Rows expected = {{{-0.70710677f, -0.49999997f, 0.49999997f, 0.005f},
                          {0.70710677f, -0.49999997f, 0.49999997f, 0.005f},
                          {0, 0.70710677f, 0.70710677f, -0.0070710677f},
                          {0, 0, 0, 1}}};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) EXPECT_FLOAT_EQ(m.m[i][j], expected[i][j]) << "element " << i + 1 << "," << j + 1;
  }
}

class Engine3DTest : public ::testing::Test {
 protected:
  void SetUp() override {
    harness::FreshScreen();
    screen::SetActivePage(1);
    screen::SetColor(9);
  }
  static std::vector<std::pair<int, int>> Drawn() {
    std::vector<std::pair<int, int>> p;
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        if (screen::GetPixel(x, y) == 9) p.push_back({x, y});
      }
    }
    return p;
  }
};

TEST_F(Engine3DTest, ProjectionThroughTheTwoSceneViewports) {
  const Viewport3D globe = MakeViewport(0, 319, 0, 199, -3, 3, -2, 2);
  const Viewport3D eggs = MakeViewport(0, 319, 0, 199, -7, 8.5f, -5, 6.5f);
  struct Case {
    const Viewport3D* viewport;
    float x, y, z;
    int sx, sy;
  };
  const std::vector<Case> cases = {
      {&globe, 0, 0, 0, 160, 100},  // 159.500004 and an exact 99.5 (to even)
      {&globe, -3, -2, 0, 0, 0},
      {&globe, 3, 2, 0, 319, 199},
      {&globe, 1, 1, 0, 213, 149},
      {&globe, 0, 0, 5, 160, 100},  // the depth takes no part
      {&eggs, 0, 0, 0, 144, 87},
  };
  Matrix4 identity = FromRows(kIdentity);
  for (const Case& c : cases) {
    Plain p;
    p.Init(c.y, c.z, c.x);
    int16_t sx = -1, sy = -1;
    ASSERT_TRUE(engine3d::ProjectPoint(identity, *c.viewport, p, sx, sy));
    EXPECT_EQ(std::make_pair(int{sx}, int{sy}), std::make_pair(c.sx, c.sy)) << c.x << "," << c.y << "," << c.z;
  }
}

// With a one-to-one window the offset is the transformed coordinate itself.
TEST_F(Engine3DTest, ProjectionRoundsHalvesToEvenAndWrapsTo16Bits) {
  const Viewport3D unit = MakeViewport(100, 101, -5, -4, 0, 1, 0, 1);
  struct Case {
    float x, y;
    int sx, sy;
  };
  const std::vector<Case> cases = {
      {298.5f, 99.5f, 100 + 298, -5 + 100}, {299.5f, 0.5f, 100 + 300, -5 + 0},
      {-0.5f, 1.5f, 100 + 0, -5 + 2},       {2.25f, -2.75f, 100 + 2, -5 - 3},
      {40000, 0, 100 + 40000 - 65536, -5},  // the sum wraps as a 16-bit value
  };
  Matrix4 identity = FromRows(kIdentity);
  for (const Case& c : cases) {
    Plain p;
    p.Init(c.y, 0, c.x);
    int16_t sx, sy;
    ASSERT_TRUE(engine3d::ProjectPoint(identity, unit, p, sx, sy));
    EXPECT_EQ(std::make_pair(int{sx}, int{sy}), std::make_pair(c.sx, c.sy)) << c.x << "," << c.y;
  }
}

// The window's low corner comes off before the division by W: with W = 2 the
// origin lands halfway between column 0 and the centre, not at the centre.
TEST_F(Engine3DTest, ProjectionDividesTheOffsetFromTheWindowCorner) {
  Matrix4 half = FromRows(kIdentity);
  half.m[3][3] = 2;
  const Viewport3D globe = MakeViewport(0, 319, 0, 199, -3, 3, -2, 2);
  Plain p;
  p.Init(0, 0, 0);
  int16_t sx, sy;
  ASSERT_TRUE(engine3d::ProjectPoint(half, globe, p, sx, sy));
  EXPECT_EQ(sx, 80);  // 159.500004 / 2
  EXPECT_EQ(sy, 50);  // 99.5 / 2 = 49.75
}

TEST_F(Engine3DTest, AnUndefinedProjectionDrawsNothing) {
  Matrix4 flat = FromRows(kIdentity);
  flat.m[3][3] = 0;  // W = 0 for the origin
  const Viewport3D globe = MakeViewport(0, 319, 0, 199, -3, 3, -2, 2);
  const Viewport3D empty = MakeViewport(0, 319, 0, 199, 1, 1, -2, 2);
  Plain a, b;
  a.Init(0, 0, 0);
  b.Init(1, 0, 1);
  int16_t sx = 7, sy = 7;
  EXPECT_FALSE(engine3d::ProjectPoint(flat, globe, a, sx, sy));
  EXPECT_FALSE(engine3d::ProjectPoint(FromRows(kIdentity), empty, b, sx, sy));
  EXPECT_EQ(std::make_pair(sx, sy), std::make_pair(int16_t{7}, int16_t{7}));
  engine3d::Edge3D e;
  e.Init(a, b);
  e.Draw(flat, globe);
  a.Draw(flat, globe);
  EXPECT_TRUE(Drawn().empty());
}

TEST_F(Engine3DTest, PointsTakeTheirCoordinatesRotated) {
  Plain p;
  p.x = p.y = p.z = p.w = 9;
  p.Init(1, 2, 3);
  EXPECT_EQ((std::array<float, 4>{p.x, p.y, p.z, p.w}), (std::array<float, 4>{3, 1, 2, 1}));
  engine3d::SpritePoint3D s;
  s.Init(1, 2, 3);
  EXPECT_EQ((std::array<float, 4>{s.x, s.y, s.z, s.w}), (std::array<float, 4>{3, 1, 2, 1}));
}

TEST_F(Engine3DTest, PlainPointPlotsOnePixelInTheCurrentColour) {
  Plain p;
  p.Init(1, 0, 1);
  p.Draw(FromRows(kIdentity), MakeViewport(0, 319, 0, 199, -3, 3, -2, 2));
  EXPECT_EQ(Drawn(), (std::vector<std::pair<int, int>>{{213, 149}}));
}

// Drawn through a reference to the base, the egg still hangs 8 right of and
// 9 below the projected point, exactly as the egg blitter draws it there.
TEST_F(Engine3DTest, SpritePointDrawsTheBallBelowAndRightOfItsPosition) {
  screen::SetActivePage(2);
  assets::DrawEgg(152, 96);
  const harness::Picture expected = harness::Copy(screen::Page(2));

  screen::SetActivePage(1);
  engine3d::SpritePoint3D s;
  s.Init(0, 0, 0);
  const engine3d::Point3D& through_base = s;
  through_base.Draw(FromRows(kIdentity), MakeViewport(0, 319, 0, 199, -7, 8.5f, -5, 6.5f));
  EXPECT_EQ(harness::Copy(screen::Page(1)), expected);
}

// The ends are placed with a one-to-one window, so the screen pixels are the
// line rule's: the middle pixels depend on which end the edge starts from.
TEST_F(Engine3DTest, EdgesDrawFromTheirFirstPointTowardsTheSecond) {
  using Points = std::vector<std::pair<int, int>>;
  const Viewport3D unit = MakeViewport(0, 1, 0, 1, 0, 1, 0, 1);
  struct Case {
    float x1, y1, x2, y2;
    Points expected;  // in page order
  };
  const std::vector<Case> cases = {
      {0, 0, 4, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}}},
      {4, 1, 0, 0, {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}}},
      {10, 10, 10.2f, 9.8f, {{10, 10}}},  // both ends on one pixel
  };
  const Matrix4 identity = FromRows(kIdentity);
  for (const Case& c : cases) {
    screen::SetColor(0);
    screen::Bar(0, 0, 319, 199);
    screen::SetColor(9);
    Plain a, b;
    a.Init(c.y1, 0, c.x1);
    b.Init(c.y2, 0, c.x2);
    engine3d::Edge3D e;
    e.Init(a, b);
    e.Draw(identity, unit);
    EXPECT_EQ(Drawn(), c.expected) << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
  }
}

TEST_F(Engine3DTest, EdgesFollowTheirPointsWhenThoseMove) {
  const Viewport3D unit = MakeViewport(0, 1, 0, 1, 0, 1, 0, 1);
  Plain a, b;
  a.Init(5, 0, 5);
  b.Init(5, 0, 8);
  engine3d::Edge3D e;
  e.Init(a, b);
  b.x = 5;
  b.y = 7;
  e.Draw(FromRows(kIdentity), unit);
  EXPECT_EQ(Drawn(), (std::vector<std::pair<int, int>>{{5, 5}, {5, 6}, {5, 7}}));
}

}  // namespace
