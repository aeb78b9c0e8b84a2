// The wireframe globe: 9 rings by 20 meridians spinning and tumbling over
// the rising floor, breathing sideways, turning in the screen plane, then
// shrinking away while the palette dims. 571 frames.
#include "sequencer/grid_scene.h"

#include <cmath>

#include "effects/floor.h"
#include "screen/round.h"
#include "screen/screen.h"
#include "sequencer/key_check.h"
#include "sequencer/sequencer.h"

namespace sequencer {

namespace grid {
State g_grid;
}  // namespace grid

namespace {

using namespace engine3d;
using grid::g_grid;


// Green to yellow on 130..179, yellow to red on 180..229.
void SetLineRamp() {
  for (int m = 130; m <= 179; ++m) {
    screen::SetRGB(static_cast<uint8_t>(m), static_cast<uint8_t>(screen::Round((m - 130) * 1.26)), 63, 0);
    screen::SetRGB(static_cast<uint8_t>(m + 50), 63, static_cast<uint8_t>(screen::Round((180 - m) * 1.26)), 0);
  }
}

void SetFloorBlues() {
  static constexpr uint8_t kBlue[10] = {10, 20, 30, 40, 50, 55, 50, 40, 30, 20};
  for (int e = 1; e <= 10; ++e) screen::SetRGB(static_cast<uint8_t>(e), 0, 0, kBlue[e - 1]);
}

// Ring i at height u = (i - 5) / 4, meridian j at 18 j degrees.
void BuildGlobe() {
  for (int i = 1; i <= 9; ++i) {
    for (int j = 1; j <= 20; ++j) {
      const double u = (i - 5) / 4.0;
      const double r = std::sqrt(1.0 - u * u);
      const double theta = DegToRad(static_cast<float>(18 * j));
      g_grid.points[i - 1][j - 1].Init(static_cast<float>(r * std::sin(theta)), static_cast<float>(u),
                                       static_cast<float>(r * std::cos(theta)));
    }
  }
  for (int i = 1; i <= 9; ++i) {
    for (int j = 1; j <= 20; ++j) {
      const int next = j == 20 ? 1 : j + 1;
      g_grid.latitude[i - 1][j - 1].Init(g_grid.points[i - 1][j - 1], g_grid.points[i - 1][next - 1]);
    }
  }
  for (int i = 1; i <= 8; ++i) {
    for (int j = 1; j <= 20; ++j) {
      g_grid.meridian[i - 1][j - 1].Init(g_grid.points[i - 1][j - 1], g_grid.points[i][j - 1]);
    }
  }
}

void DrawGlobe(const Matrix4& m) {
  for (int i = 1; i <= 9; ++i) {
    screen::SetColor(static_cast<uint8_t>(3 * i + g_grid.h));
    for (int j = 1; j <= 20; ++j) g_grid.latitude[i - 1][j - 1].Draw(m, g_grid.viewport);
  }
  for (int i = 1; i <= 8; ++i) {
    screen::SetColor(static_cast<uint8_t>(3 * i + g_grid.h));
    for (int j = 1; j <= 20; ++j) g_grid.meridian[i - 1][j - 1].Draw(m, g_grid.viewport);
  }
}

// The stored points themselves shrink (w is left alone).
void ShrinkGlobe(double f) {
  for (auto& ring : g_grid.points) {
    for (Point3D& p : ring) {
      p.x = static_cast<float>(p.x * f);
      p.y = static_cast<float>(p.y * f);
      p.z = static_cast<float>(p.z * f);
    }
  }
}

// Every component above 0 one level down.
void DimWorkPalette() {
  for (uint8_t& c : g_state.WorkPalette) {
    if (c > 0) --c;
  }
}

}  // namespace

bool GridScene() {
  return RunScene([] {
    using namespace screen;
    // Work page and screen black; page 2 keeps the pre-rolled floor.
    SetActivePage(1);
    SetColor(0);
    Bar(0, 0, kLastX, kLastY);
    WaitRetrace();
    CopyPage(1, 0);

    SetLineRamp();
    SetFloorBlues();
    effects::FloorPhase = 1;
    effects::FloorBase = 1;

    BuildGlobe();
    g_grid.viewport.Init(0, screen::kLastX, 0, screen::kLastY, -3, 3, -2, 2);
    Matrix4 view, tilt;
    MatView(100, view);
    MatRotX(DegToRad(-45), tilt);
    MatMul(view, tilt, g_grid.base);

    g_grid.t = 0;
    g_grid.s = 0;
    g_grid.h = 129;
    g_grid.hue_step = 1;
    effects::GlowStep = -1;
    SetActivePage(1);
    g_grid.n = 0;

    for (;;) {
      effects::ScrollingFloorStep();
      effects::PulseGlow();

      g_grid.h = static_cast<int16_t>(g_grid.h + g_grid.hue_step);
      if (g_grid.h < 130 || g_grid.h > 201) g_grid.hue_step = static_cast<int16_t>(-g_grid.hue_step);

      g_grid.t = static_cast<int16_t>(g_grid.t + 2);
      if (g_grid.t < 30) g_grid.s = static_cast<int16_t>(g_grid.s + 1);
      else if (g_grid.t < 60) g_grid.s = static_cast<int16_t>(g_grid.s + 2);
      else g_grid.s = static_cast<int16_t>(g_grid.s + 3);

      // The scale, spin and tumble come after the view, so they act on what
      // is seen: a sideways stretch, a turn about the screen's vertical (or
      // in its plane), a tumble towards the viewer.
      Matrix4 m1 = g_grid.base;
      if (g_grid.t > 224) {
        const float q = static_cast<float>(std::sin(g_grid.s / 30.0) * 0.5 + 1.2);
        Matrix4 breathe;
        MatScale(q, 1, q, breathe);
        MatMul(g_grid.base, breathe, m1);
      }
      Matrix4 spin;
      if (g_grid.t < 360) MatRotY(DegToRad(g_grid.t), spin);
      else MatRotZ(DegToRad(g_grid.t), spin);
      Matrix4 m2, tumble, m3;
      MatMul(m1, spin, m2);
      MatRotX(DegToRad(g_grid.s), tumble);
      MatMul(m2, tumble, m3);

      DrawGlobe(m3);
      PresentAndRestore();

      if (g_grid.t > 700) {
        ShrinkGlobe(0.995 - g_grid.n * 0.0001);
        ++g_grid.n;
      }
      if (g_grid.n == 170) GetPalette(g_state.WorkPalette);
      if (g_grid.n > 170) {
        DimWorkPalette();
        SetPalette(g_state.WorkPalette);
      }
      KeyCheck();
      if (g_grid.n > 220) break;
    }

    SetRGB(0, 0, 0, 0);
    ClearAll();
  });
}

}  // namespace sequencer
