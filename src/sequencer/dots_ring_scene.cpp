// Two halves: the sine-dot swarm on its green-yellow-red ramp, then 44 eggs
// turning in 3D, first on the edges of a cube, then on four rings, each
// shape swelling from a dot and shrinking back. 500 ring frames.
#include "sequencer/dots_ring_scene.h"

#include <cmath>
#include <numbers>
#include <utility>

#include "assets/assets.h"
#include "effects/sine_dots.h"
#include "screen/round.h"
#include "screen/screen.h"
#include "sequencer/key_check.h"
#include "sequencer/sequencer.h"

namespace sequencer {

namespace ring {

State g_ring;

void BuildRing() {
  for (int i = 0; i <= 10; ++i) {
    const auto phi = static_cast<float>(i * (360.0 / 11.0));
    const double alpha = engine3d::DegToRad(phi);
    g_ring.RingModel[i] = {static_cast<float>(2.0 * std::sin(alpha)), 1.5f,
                           static_cast<float>(2.0 * std::cos(alpha))};
  }
  for (int i = 0; i <= 10; ++i) {
    const Vec3 top = g_ring.RingModel[i];
    g_ring.RingModel[i + 11] = {top.x, 0.5f, top.z};
    g_ring.RingModel[i + 22] = {top.x, -0.5f, top.z};
    g_ring.RingModel[i + 33] = {top.x, -1.5f, top.z};
  }
}

void SortByDepth(const float keys[kBalls], int16_t order[kBalls]) {
  // order[] and keys[] are counted from 1 in the loop bounds.
  for (int n = 1; n <= kBalls; ++n) order[n - 1] = static_cast<int16_t>(n);
  for (int i = 1; i <= 43; ++i) {
    for (int j = i; j <= 43; ++j) {
      if (keys[order[i - 1] - 1] > keys[order[j] - 1]) std::swap(order[i - 1], order[j]);
    }
  }
}

}  // namespace ring

namespace {

using namespace engine3d;
using ring::g_ring;
using ring::kBalls;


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
  constexpr double kPi = std::numbers::pi;
  for (int n = 0; n <= 1099; ++n) {
    effects::SineTableA[n] = static_cast<uint8_t>(50 + screen::Round(49.0 * std::sin(n * (2.0 * kPi) / 1100.0)));
  }
  for (int n = 0; n <= 1199; ++n) {
    effects::SineTableB[n] = static_cast<uint8_t>(50 + screen::Round(39.0 * std::sin(n * (8.0 * kPi) / 1200.0)));
  }
}

void ScaleEggs(double factor) {
  for (SpritePoint3D& p : g_ring.BallPoints) {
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

    ring::BuildRing();
    WaitRetrace();
    SetPalette(g_state.PreMorphPalette);  // the eggs' own colours again
    // The constructor takes its coordinates rotated: egg n is (cz, cx, cy) / 100.
    for (int n = 1; n <= kBalls; ++n) {
      const float* c = assets::CubeEdgePoint(n);
      g_ring.BallPoints[n - 1].Init(c[0] / 100, c[1] / 100, c[2] / 100);
    }
    g_ring.viewport.Init(0, screen::kLastX, 0, screen::kLastY, -7, 8.5, -5, 6.5);
    SetActivePage(1);
    g_ring.f = 0;
    g_ring.a = 0;
    g_ring.b = 0;
    g_ring.r = 0;
    g_ring.size_step = 1;

    for (;;) {
      ++g_ring.f;
      g_ring.r = static_cast<int16_t>(g_ring.r + g_ring.size_step);
      if (g_ring.r < 50 && g_ring.size_step == 1) ScaleEggs(1.1);
      if (g_ring.r > 0 && g_ring.size_step == -1) ScaleEggs(0.91);
      if (g_ring.f == 200) g_ring.size_step = -1;
      if (g_ring.f == 250) {
        // The cube, shrunk to a dot, gives way to the rings at 1/100 size.
        for (int n = 1; n <= kBalls; ++n) {
          const ring::Vec3 v = g_ring.RingModel[n - 1];
          SpritePoint3D& p = g_ring.BallPoints[n - 1];
          p.x = v.x / 100;
          p.y = v.y / 100;
          p.z = v.z / 100;
        }
        g_ring.size_step = 1;
        g_ring.r = 0;
      }
      if (g_ring.f == 450) g_ring.size_step = -1;
      ++g_ring.a;
      g_ring.b = static_cast<int16_t>(g_ring.b + 2);

      // Turned about z by a, then about x by b: a pure rotation, W = 1.
      Matrix4 rz, rx, rot;
      MatRotZ(DegToRad(g_ring.a), rz);
      MatRotX(DegToRad(g_ring.b), rx);
      MatMul(rz, rx, rot);

      for (int n = 1; n <= kBalls; ++n) {
        const SpritePoint3D& p = g_ring.BallPoints[n - 1];
        g_ring.depth[n - 1] = static_cast<float>(static_cast<double>(p.x) * rot(1, 3) +
                                                 static_cast<double>(p.y) * rot(2, 3) +
                                                 static_cast<double>(p.z) * rot(3, 3) + rot(4, 3));
      }
      ring::SortByDepth(g_ring.depth, g_ring.order);
      // Back to front: the smallest key is the nearest and is drawn last.
      for (int n = kBalls; n >= 1; --n) g_ring.BallPoints[g_ring.order[n - 1] - 1].Draw(rot, g_ring.viewport);

      PresentAndRestore();
      KeyCheck();
      if (g_ring.f == ring::kFrames) break;
    }
  });
}

}  // namespace sequencer
