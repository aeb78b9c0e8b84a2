// Two halves: the sine-dot swarm on its green-yellow-red ramp, then 44 eggs
// turning in 3D, first on the edges of a cube, then on four rings, each
// shape swelling from a dot and shrinking back. 500 ring frames.
#include <cmath>
#include <numbers>

#include "assets/assets.h"
#include "effects/sine_dots.h"
#include "screen/round.h"
#include "screen/screen.h"
#include "sequencer/key_check.h"
#include "sequencer/sequencer.h"
#include "show/context.h"

namespace sequencer {

namespace {

using namespace engine3d;
constexpr int kBalls = RingState::kBalls;
constexpr int kFrames = 500;

// Four rings of radius 2 about the y axis at heights 1.5, 0.5, -0.5, -1.5,
// 11 points each, the first of every ring at (0, y, 2).
void BuildRing() {
  RingState& ring = show::g_show.ring;
  for (int i = 0; i <= 10; ++i) {
    const auto phi = static_cast<float>(i * (360.0 / 11.0));
    const double alpha = engine3d::DegToRad(phi);
    ring.RingModel[i] = {static_cast<float>(2.0 * std::sin(alpha)), 1.5f,
                        static_cast<float>(2.0 * std::cos(alpha))};
  }
  for (int i = 0; i <= 10; ++i) {
    const RingState::Vec3 top = ring.RingModel[i];
    ring.RingModel[i + 11] = {top.x, 0.5f, top.z};
    ring.RingModel[i + 22] = {top.x, -0.5f, top.z};
    ring.RingModel[i + 33] = {top.x, -1.5f, top.z};
  }
}

// Green, yellow, red, yellow, green over the dot colours 1..127.
void SetDotColours() {
  for (int m = 0; m <= 31; ++m) {
    const auto up = static_cast<uint8_t>(2 * m);
    if (m != 0) screen::SetRGB(static_cast<uint8_t>(m), up, 63, 0);
    screen::SetRGB(static_cast<uint8_t>(127 - m), up, 63, 0);
    screen::SetRGB(static_cast<uint8_t>(m + 32), 63, static_cast<uint8_t>(63 - 2 * m), 0);
    screen::SetRGB(static_cast<uint8_t>(m + 64), 63, up, 0);
  }
}

// One sine period in A (values 1..99), four in B (11..89).
void FillSineTables() {
  effects::SineDotsState& tables = show::g_show.sine_dots;
  constexpr double kPi = std::numbers::pi;
  for (int n = 0; n <= 1099; ++n) {
    tables.SineTableA[n] = static_cast<uint8_t>(50 + screen::Round(49.0 * std::sin(n * (2.0 * kPi) / 1100.0)));
  }
  for (int n = 0; n <= 1199; ++n) {
    tables.SineTableB[n] = static_cast<uint8_t>(50 + screen::Round(39.0 * std::sin(n * (8.0 * kPi) / 1200.0)));
  }
}

void ScaleEggs(double factor) {
  RingState& ring = show::g_show.ring;
  for (SpritePoint3D& p : ring.BallPoints) {
    p.x = static_cast<float>(p.x * factor);
    p.y = static_cast<float>(p.y * factor);
    p.z = static_cast<float>(p.z * factor);
  }
}

}  // namespace

bool DotsAndRingScene() {
  return RunScene([] {
    using namespace screen;
    SetDotColours();
    FillSineTables();
    SetActivePage(0);
    effects::SineDots(1, 1500);
    ClearAll();

    RingState& ring = show::g_show.ring;
    BuildRing();
    WaitRetrace();
    SetPalette(show::g_show.intro.PreMorphPalette);  // the eggs' own colours again
    // The constructor takes its coordinates rotated: egg n is (cz, cx, cy) / 100.
    for (int n = 1; n <= kBalls; ++n) {
      const float* c = assets::CubeEdgePoint(n);
      ring.BallPoints[n - 1].Init(c[0] / 100, c[1] / 100, c[2] / 100);
    }
    ring.viewport.Init(0, screen::kLastX, 0, screen::kLastY, -7, 8.5, -5, 6.5);
    SetActivePage(1);
    ring.f = 0;
    ring.a = 0;
    ring.b = 0;
    ring.r = 0;
    ring.size_step = 1;

    for (;;) {
      ++ring.f;
      ring.r = static_cast<int16_t>(ring.r + ring.size_step);
      if (ring.r < 50 && ring.size_step == 1) ScaleEggs(1.1);
      if (ring.r > 0 && ring.size_step == -1) ScaleEggs(0.91);
      if (ring.f == 200) ring.size_step = -1;
      if (ring.f == 250) {
        // The cube, shrunk to a dot, gives way to the rings at 1/100 size.
        for (int n = 1; n <= kBalls; ++n) {
          const RingState::Vec3 v = ring.RingModel[n - 1];
          SpritePoint3D& p = ring.BallPoints[n - 1];
          p.x = v.x / 100;
          p.y = v.y / 100;
          p.z = v.z / 100;
        }
        ring.size_step = 1;
        ring.r = 0;
      }
      if (ring.f == 450) ring.size_step = -1;
      ++ring.a;
      ring.b = static_cast<int16_t>(ring.b + 2);

      // Turned about z by a, then about x by b: a pure rotation, W = 1.
      Matrix4 rz, rx, rot;
      MatRotZ(DegToRad(ring.a), rz);
      MatRotX(DegToRad(ring.b), rx);
      MatMul(rz, rx, rot);

      for (int n = 1; n <= kBalls; ++n) {
        const SpritePoint3D& p = ring.BallPoints[n - 1];
        ring.depth[n - 1] = static_cast<float>(static_cast<double>(p.x) * rot(1, 3) +
                                                 static_cast<double>(p.y) * rot(2, 3) +
                                                 static_cast<double>(p.z) * rot(3, 3) + rot(4, 3));
      }
      SortByDepth(ring.depth, ring.order, kBalls);
      // Back to front: the smallest key is the nearest and is drawn last.
      for (int n = kBalls; n >= 1; --n) ring.BallPoints[ring.order[n - 1] - 1].Draw(rot, ring.viewport);

      PresentAndRestore();
      KeyCheck();
      if (ring.f == kFrames) break;
    }
  });
}

}  // namespace sequencer
