// The wireframe globe: 9 rings by 20 meridians spinning and tumbling over
// the rising floor, breathing sideways, turning in the screen plane, then
// shrinking away while the palette dims. 571 frames.
#include <cmath>

#include "effects/floor.h"
#include "screen/palette_fx.h"
#include "screen/round.h"
#include "screen/screen.h"
#include "sequencer/key_check.h"
#include "sequencer/sequencer.h"
#include "show/context.h"

namespace sequencer {

namespace {

using namespace engine3d;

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
  GridState& grid = show::g_show.grid;
  for (int i = 1; i <= 9; ++i) {
    for (int j = 1; j <= 20; ++j) {
      const double u = (i - 5) / 4.0;
      const double r = std::sqrt(1.0 - u * u);
      const double theta = DegToRad(static_cast<float>(18 * j));
      grid.points[i - 1][j - 1].Init(static_cast<float>(r * std::sin(theta)), static_cast<float>(u),
                                       static_cast<float>(r * std::cos(theta)));
    }
  }
  for (int i = 1; i <= 9; ++i) {
    for (int j = 1; j <= 20; ++j) {
      const int next = j == 20 ? 1 : j + 1;
      grid.latitude[i - 1][j - 1].Init(grid.points[i - 1][j - 1], grid.points[i - 1][next - 1]);
    }
  }
  for (int i = 1; i <= 8; ++i) {
    for (int j = 1; j <= 20; ++j) {
      grid.meridian[i - 1][j - 1].Init(grid.points[i - 1][j - 1], grid.points[i][j - 1]);
    }
  }
}

void DrawGlobe(const Matrix4& m) {
  GridState& grid = show::g_show.grid;
  for (int i = 1; i <= 9; ++i) {
    screen::SetColor(static_cast<uint8_t>(3 * i + grid.h));
    for (int j = 1; j <= 20; ++j) grid.latitude[i - 1][j - 1].Draw(m, grid.viewport);
  }
  for (int i = 1; i <= 8; ++i) {
    screen::SetColor(static_cast<uint8_t>(3 * i + grid.h));
    for (int j = 1; j <= 20; ++j) grid.meridian[i - 1][j - 1].Draw(m, grid.viewport);
  }
}

// The stored points themselves shrink (w is left alone).
void ShrinkGlobe(double f) {
  GridState& grid = show::g_show.grid;
  for (auto& ring : grid.points) {
    for (Point3D& p : ring) {
      p.x = static_cast<float>(p.x * f);
      p.y = static_cast<float>(p.y * f);
      p.z = static_cast<float>(p.z * f);
    }
  }
}

}  // namespace

bool GridScene() {
  return RunScene([] {
    using namespace screen;
    GridState& grid = show::g_show.grid;
    sequencer::State& intro = show::g_show.intro;
    effects::Floor& floor = show::g_show.floor;
    // Work page and screen black; page 2 keeps the pre-rolled floor.
    SetActivePage(1);
    SetColor(0);
    Bar(0, 0, kLastX, kLastY);
    WaitRetrace();
    CopyPage(1, 0);

    SetLineRamp();
    SetFloorBlues();
    floor.FloorPhase = 1;
    floor.FloorBase = 1;

    BuildGlobe();
    grid.viewport.Init(0, screen::kLastX, 0, screen::kLastY, -3, 3, -2, 2);
    Matrix4 view, tilt;
    MatView(100, view);
    MatRotX(DegToRad(-45), tilt);
    MatMul(view, tilt, grid.base);

    grid.t = 0;
    grid.s = 0;
    grid.h = 129;
    grid.hue_step = 1;
    floor.GlowStep = -1;
    SetActivePage(1);
    grid.n = 0;

    for (;;) {
      effects::ScrollingFloorStep();
      effects::PulseGlow();

      grid.h = static_cast<int16_t>(grid.h + grid.hue_step);
      if (grid.h < 130 || grid.h > 201) grid.hue_step = static_cast<int16_t>(-grid.hue_step);

      grid.t = static_cast<int16_t>(grid.t + 2);
      if (grid.t < 30) grid.s = static_cast<int16_t>(grid.s + 1);
      else if (grid.t < 60) grid.s = static_cast<int16_t>(grid.s + 2);
      else grid.s = static_cast<int16_t>(grid.s + 3);

      // The scale, spin and tumble come after the view, so they act on what
      // is seen: a sideways stretch, a turn about the screen's vertical (or
      // in its plane), a tumble towards the viewer.
      Matrix4 m1 = grid.base;
      if (grid.t > 224) {
        const float q = static_cast<float>(std::sin(grid.s / 30.0) * 0.5 + 1.2);
        Matrix4 breathe;
        MatScale(q, 1, q, breathe);
        MatMul(grid.base, breathe, m1);
      }
      Matrix4 spin;
      if (grid.t < 360) MatRotY(DegToRad(grid.t), spin);
      else MatRotZ(DegToRad(grid.t), spin);
      Matrix4 m2, tumble, m3;
      MatMul(m1, spin, m2);
      MatRotX(DegToRad(grid.s), tumble);
      MatMul(m2, tumble, m3);

      DrawGlobe(m3);
      PresentAndRestore();

      if (grid.t > 700) {
        ShrinkGlobe(0.995 - grid.n * 0.0001);
        ++grid.n;
      }
      if (grid.n == 170) GetPalette(intro.WorkPalette);
      if (grid.n > 170) {
        DimPalette(intro.WorkPalette);
        SetPalette(intro.WorkPalette);
      }
      KeyCheck();
      if (grid.n > 220) break;
    }

    SetRGB(0, 0, 0, 0);
    ClearAll();
  });
}

}  // namespace sequencer
