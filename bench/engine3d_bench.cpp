// The work of one frame of each 3D scene, without the wait for the refresh,
// as a share of the 14.27 ms refresh budget: the globe (its matrices, 340
// edges with 680 projections, the floor step, two page copies) and the ring
// of eggs (its matrices, 44 depth keys, the sort, 44 eggs, two page copies).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <numbers>

#include "effects/floor.h"
#include "engine3d/matrix.h"
#include "engine3d/objects.h"
#include "screen/screen.h"
#include "show/context.h"
#include "support/harness.h"
#include "refresh_budget.h"

namespace {

using namespace engine3d;

struct Globe {
  Point3D points[9][20];
  Edge3D latitude[9][20];
  Edge3D meridian[8][20];
};
Globe g_globe;

void BuildGlobe() {
  for (int i = 1; i <= 9; ++i) {
    for (int j = 1; j <= 20; ++j) {
      const double u = (i - 5) / 4.0, r = std::sqrt(1 - u * u);
      const double theta = DegToRad(static_cast<float>(18 * j));
      g_globe.points[i - 1][j - 1].Init(static_cast<float>(r * std::sin(theta)), static_cast<float>(u),
                                        static_cast<float>(r * std::cos(theta)));
    }
  }
  for (int i = 0; i < 9; ++i) {
    for (int j = 0; j < 20; ++j) g_globe.latitude[i][j].Init(g_globe.points[i][j], g_globe.points[i][(j + 1) % 20]);
  }
  for (int i = 0; i < 8; ++i) {
    for (int j = 0; j < 20; ++j) g_globe.meridian[i][j].Init(g_globe.points[i][j], g_globe.points[i + 1][j]);
  }
}

void BM_GlobeFrame(benchmark::State& state) {
  harness::FreshScreen();
  BuildGlobe();
  Viewport3D viewport;
  viewport.Init(0, 319, 0, 199, -3, 3, -2, 2);
  Matrix4 view, tilt, base;
  MatView(100, view);
  MatRotX(DegToRad(-45), tilt);
  MatMul(view, tilt, base);
  show::g_show.floor.FloorPhase = 1;
  show::g_show.floor.FloorBase = 1;
  int t = 230, s = 400;  // breathing and spinning about the vertical: the most matrix work
  MeasureAgainstRefresh(state, [&] {
    effects::ScrollingFloorStep();
    Matrix4 breathe, m1, spin, m2, tumble, m3;
    MatScale(static_cast<float>(std::sin(s / 30.0) * 0.5 + 1.2), 1, static_cast<float>(std::sin(s / 30.0) * 0.5 + 1.2),
             breathe);
    MatMul(base, breathe, m1);
    MatRotY(DegToRad(static_cast<float>(t)), spin);
    MatMul(m1, spin, m2);
    MatRotX(DegToRad(static_cast<float>(s)), tumble);
    MatMul(m2, tumble, m3);
    screen::SetColor(150);
    for (auto& ring : g_globe.latitude) {
      for (const Edge3D& e : ring) e.Draw(m3, viewport);
    }
    for (auto& ring : g_globe.meridian) {
      for (const Edge3D& e : ring) e.Draw(m3, viewport);
    }
    screen::CopyPage(1, 0);
    screen::CopyPage(2, 1);
    t = t + 2 > 358 ? 226 : t + 2;
    s += 3;
    benchmark::ClobberMemory();
  });
}
BENCHMARK(BM_GlobeFrame);

void BM_RingFrame(benchmark::State& state) {
  harness::FreshScreen();
  sequencer::RingState& ring = show::g_show.ring;
  constexpr int kBalls = sequencer::RingState::kBalls;
  // The four rings of 11 at full size (radius 2): the largest eggs, the most pixels.
  for (int n = 0; n < kBalls; ++n) {
    const double alpha = (n % 11) * 2.0 * std::numbers::pi / 11.0;
    const auto x = static_cast<float>(2.0 * std::sin(alpha)), z = static_cast<float>(2.0 * std::cos(alpha));
    ring.BallPoints[n].Init(1.5f - static_cast<float>(n / 11), z, x);
  }
  Viewport3D viewport;
  viewport.Init(0, 319, 0, 199, -7, 8.5, -5, 6.5);
  screen::SetActivePage(1);
  int a = 0;
  MeasureAgainstRefresh(state, [&] {
    a = (a + 1) % 360;
    Matrix4 rz, rx, rot;
    MatRotZ(DegToRad(static_cast<float>(a)), rz);
    MatRotX(DegToRad(static_cast<float>(2 * a)), rx);
    MatMul(rz, rx, rot);
    for (int n = 0; n < kBalls; ++n) {
      const SpritePoint3D& p = ring.BallPoints[n];
      ring.depth[n] = static_cast<float>(static_cast<double>(p.x) * rot(1, 3) + static_cast<double>(p.y) * rot(2, 3) +
                                         static_cast<double>(p.z) * rot(3, 3) + rot(4, 3));
    }
    SortByDepth(ring.depth, ring.order, kBalls);
    for (int n = kBalls; n >= 1; --n) ring.BallPoints[ring.order[n - 1] - 1].Draw(rot, viewport);
    screen::CopyPage(1, 0);
    screen::CopyPage(2, 1);
    benchmark::ClobberMemory();
  });
}
BENCHMARK(BM_RingFrame);

}  // namespace
