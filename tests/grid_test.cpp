// The wireframe globe scene, frame by frame, against a model of the globe
// worked out here from the scene's own rules: the unit-sphere grid, the
// viewing transform in closed form (X = k (y - x), Y = z, W = 1 + 0.005 (x +
// y) - 0.0070710677 z), then the breathing scale, the spin, the tumble and
// the shrink, in double precision.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <set>
#include <vector>

#include "platform/headless/headless.h"
#include "screen/screen.h"
#include "sequencer/sequencer.h"
#include "show/context.h"
#include "support/harness.h"

namespace {

constexpr int kFrames = 571;
constexpr double kDeg = std::numbers::pi / 180;

// Tumble angle after frame k: +1 while t < 30, +2 while t < 60, then +3.
int Tumble(int k) {
  if (k <= 14) return k;
  if (k <= 29) return 14 + 2 * (k - 14);
  return 44 + 3 * (k - 29);
}

// Line colour base of frame k: up from 130 to 202, down to 129, and again.
int Hue(int k) {
  const int phase = (k - 1) % 146 + 1;
  return phase <= 73 ? 129 + phase : 275 - phase;
}

// The globe's size when frame k is drawn: one shrink after each present
// from frame 351 on.
double SizeAt(int k) {
  double size = 1;
  for (int n = 0; n < k - 351; ++n) size *= 0.995 - n * 0.0001;
  return size;
}

struct Pixel {
  int x, y;
};

// Ring i, meridian j, as the scene places it: height u = (i - 5) / 4, angle
// 18 j degrees.
std::array<double, 3> GlobePoint(int i, int j) {
  const double u = (i - 5) / 4.0, r = std::sqrt(1 - u * u), theta = 18 * j * kDeg;
  return {r * std::cos(theta), r * std::sin(theta), u};
}

// Where frame k puts the 180 globe points on the screen.
std::vector<Pixel> ExpectedVertices(int k) {
  const double c = 0.70710677, size = SizeAt(k);
  const int t = 2 * k, s = Tumble(k);
  const double q = t > 224 ? std::sin(s / 30.0) * 0.5 + 1.2 : 1;
  std::vector<Pixel> out;
  for (int i = 1; i <= 9; ++i) {
    for (int j = 1; j <= 20; ++j) {
      auto [x, y, z] = GlobePoint(i, j);
      x *= size, y *= size, z *= size;
      double vx = c * (y - x) * q, vy = z, vz = c * (x + y) * q;
      const double w = 1 + 0.005 * (x + y) - 0.0070710677 * z;
      const double a = t * kDeg, b = s * kDeg;
      if (t < 360) {  // about the screen's vertical
        const double nx = vx * std::cos(a) + vz * std::sin(a);
        vz = -vx * std::sin(a) + vz * std::cos(a);
        vx = nx;
      } else {  // in the screen plane
        const double nx = vx * std::cos(a) - vy * std::sin(a);
        vy = vx * std::sin(a) + vy * std::cos(a);
        vx = nx;
      }
      const double ny = vy * std::cos(b) - vz * std::sin(b);  // tumble
      out.push_back({static_cast<int>(std::nearbyint(319.0 / 6 * (vx + 3) / w)),
                     static_cast<int>(std::nearbyint(49.75 * (ny + 2) / w))});
    }
  }
  return out;
}

struct Box {
  int x0 = 999, y0 = 999, x1 = -1, y1 = -1;
  void Add(int x, int y) {
    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
  }
};

// What one picture shows of the scene.
struct Shot {
  Box lines;               // of the pixels in line colours (130 and up)
  std::set<int> colours;   // line colours seen
  std::vector<uint8_t> palette;
  int missing = 0;  // expected vertices whose pixel is not a line pixel
  int far = 0;      // ... nor any of its eight neighbours
};

class GridSceneTest : public ::testing::Test {
 protected:
  // Runs the scene on a black palette, as the previous scene leaves it.
  // shots[p] is scene picture p (from 1); picture p shows frame p - 2.
  bool RunScene(int64_t key_at_scene_picture = -1) {
    platform::headless::Config config;
    config.on_picture = [this](int64_t number, const uint8_t* page, const uint8_t* palette) {
      const int p = static_cast<int>(number - base_);
      Shot shot;
      shot.palette.assign(palette, palette + screen::kPaletteBytes);
      for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
          if (page[x + 320 * y] >= 130) {
            shot.lines.Add(x, y);
            shot.colours.insert(page[x + 320 * y]);
          }
        }
      }
      const int k = p - 2;
      if (k >= 1 && k <= kFrames) {
        auto lit = [page](int x, int y) { return x >= 0 && x < 320 && y >= 0 && y < 200 && page[x + 320 * y] >= 130; };
        for (const Pixel& v : ExpectedVertices(k)) {
          if (lit(v.x, v.y)) continue;
          ++shot.missing;
          bool near = false;
          for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) near = near || lit(v.x + dx, v.y + dy);
          }
          if (!near) ++shot.far;
        }
      }
      shots_.resize(std::max<size_t>(shots_.size(), p + 1));
      shots_[p] = std::move(shot);
    };
    // FreshScreen takes no picture, so scene pictures are counted from 1.
    config.key_at = key_at_scene_picture;
    harness::FreshScreen(config);
    base_ = platform::headless::PicturesTaken();
    static const uint8_t kBlack[screen::kPaletteBytes] = {};
    screen::SetPalette(kBlack);
    const bool key = sequencer::GridScene();
    pictures_ = platform::headless::PicturesTaken() - base_;
    return key;
  }

  int64_t base_ = 0;
  int64_t pictures_ = 0;
  std::vector<Shot> shots_;
};

TEST_F(GridSceneTest, RunsItsFramesAndEndsOnBlackPages) {
  EXPECT_FALSE(RunScene());
  // One picture for the set-up's wait, one per frame, one for the closing clear.
  EXPECT_EQ(pictures_, 1 + kFrames + 1);
  for (int page : {0, 1, 2}) {
    const harness::Picture black(64000, 0);
    EXPECT_EQ(harness::Copy(screen::Page(page)), black) << "page " << page;
  }
  EXPECT_EQ(screen::ActivePageIndex(), 1);
  EXPECT_EQ(screen::CurrentColor(), 0);
}

TEST_F(GridSceneTest, TheGlobeIsWhereItsRulesPutItOnEveryFrame) {
  ASSERT_FALSE(RunScene());
  ASSERT_EQ(shots_.size(), 1u + kFrames + 2);
  int reported = 0;
  for (int k = 1; k <= kFrames; ++k) {
    const Shot& shot = shots_[k + 2];
    const std::vector<Pixel> v = ExpectedVertices(k);
    Box expected;
    for (const Pixel& p : v) expected.Add(p.x, p.y);
    // The lines run between the vertices, so they span exactly the vertices'
    // box. The single-precision chain lands on the same pixels as this
    // double-precision model on every frame, so the box is compared exactly:
    // that is what tells a change one frame early or late (the breathing at
    // 113 starts at q = 0.985, the turn in the screen plane at 180 from 360
    // degrees, both less than a pixel off at first).
    const bool box_ok = shot.lines.x0 == expected.x0 && shot.lines.x1 == expected.x1 &&
                        shot.lines.y0 == expected.y0 && shot.lines.y1 == expected.y1;
    // A vertex may fall on a half where the two computations round apart,
    // but never more than one a frame, and never by more than a pixel.
    if ((!box_ok || shot.missing > 1 || shot.far > 0) && reported++ < 10) {
      ADD_FAILURE() << "frame " << k << ": lines span " << shot.lines.x0 << ".." << shot.lines.x1 << " x "
                    << shot.lines.y0 << ".." << shot.lines.y1 << ", expected " << expected.x0 << ".." << expected.x1
                    << " x " << expected.y0 << ".." << expected.y1 << "; vertices without a line: " << shot.missing;
    }
    // Well inside the screen, so the unclipped lines are safe.
    EXPECT_GE(shot.lines.x0, 60) << "frame " << k;
    EXPECT_LE(shot.lines.x1, 260) << "frame " << k;
    EXPECT_GE(shot.lines.y0, 10) << "frame " << k;
    EXPECT_LE(shot.lines.y1, 190) << "frame " << k;
  }
}

TEST_F(GridSceneTest, LineColoursFollowTheHueBase) {
  ASSERT_FALSE(RunScene());
  for (int k = 1; k <= kFrames; ++k) {
    const std::set<int>& seen = shots_[k + 2].colours;
    const int h = Hue(k);
    std::set<int> allowed;
    for (int i = 1; i <= 9; ++i) allowed.insert(3 * i + h);
    for (int c : seen) {
      if (!allowed.count(c)) {
        ADD_FAILURE() << "frame " << k << " shows colour " << c << ", hue base " << h;
        break;
      }
    }
    // The first ring's colour (the north pole and the first meridian band)
    // shows until the globe is only a few pixels across.
    if (k <= 500) {
      EXPECT_TRUE(seen.count(3 + h)) << "frame " << k;
    }
  }
  // The extremes of the hue base.
  EXPECT_EQ(*shots_[73 + 2].colours.begin(), 205);
  EXPECT_LE(*shots_[73 + 2].colours.rbegin(), 229);
  EXPECT_EQ(*shots_[146 + 2].colours.begin(), 132);
  EXPECT_LE(*shots_[146 + 2].colours.rbegin(), 156);
}

TEST_F(GridSceneTest, RampFloorBluesAndTheClosingDim) {
  ASSERT_FALSE(RunScene());
  // nearest(k * 1.26) for k = 0..50, an exact 31.5 going to 32.
  const int ramp[51] = {0,  1,  3,  4,  5,  6,  8,  9,  10, 11, 13, 14, 15, 16, 18, 19, 20,
                        21, 23, 24, 25, 26, 28, 29, 30, 32, 33, 34, 35, 37, 38, 39, 40, 42,
                        43, 44, 45, 47, 48, 49, 50, 52, 53, 54, 55, 57, 58, 59, 60, 62, 63};
  const std::vector<uint8_t>& first = shots_[2].palette;  // at the first frame's present
  for (int m = 130; m <= 179; ++m) {
    EXPECT_EQ((std::array<int, 3>{first[3 * m], first[3 * m + 1], first[3 * m + 2]}),
              (std::array<int, 3>{ramp[m - 130], 63, 0}))
        << "entry " << m;
    const int e = m + 50;
    EXPECT_EQ((std::array<int, 3>{first[3 * e], first[3 * e + 1], first[3 * e + 2]}),
              (std::array<int, 3>{63, ramp[180 - m], 0}))
        << "entry " << e;
  }
  // Entry 6 started at blue 55 and has had one glow step down.
  EXPECT_EQ((std::array<int, 3>{first[18], first[19], first[20]}), (std::array<int, 3>{0, 0, 54}));

  // The live palette is read at frame 520 and dimmed by one level after each
  // of frames 521 to 571; picture p is taken at frame p - 1's present.
  for (int p = 2; p <= 1 + kFrames + 1; ++p) {
    const int dims = std::max(0, p - 522);
    ASSERT_EQ(shots_[p].palette[3 * 130 + 1], 63 - dims) << "picture " << p;
    ASSERT_EQ(shots_[p].palette[3 * 229], 63 - dims) << "picture " << p;
  }
  uint8_t r, g, b;
  screen::GetRGB(180, r, g, b);  // yellow, 51 levels down but not black
  EXPECT_EQ((std::array<int, 3>{r, g, b}), (std::array<int, 3>{12, 12, 0}));

  // The dimmed copy was read at frame 520: its glow entry holds that frame's
  // pulse (blue from 55 one step a frame, turning outside 40..60) less 51.
  int blue = 55, step = -1;
  for (int k = 1; k <= 520; ++k) {
    blue += step;
    if (blue > 60 || blue < 40) step = -step;
  }
  EXPECT_EQ(show::g_show.intro.WorkPalette[3 * 6 + 2], blue - 51);
  EXPECT_EQ(show::g_show.intro.WorkPalette[3 * 130 + 1], 12);
}

TEST_F(GridSceneTest, TheStoredGlobeShrinksOncePerFrameFromFrame351) {
  ASSERT_FALSE(RunScene());
  const double size = SizeAt(kFrames + 1);  // all 221 shrinks done
  EXPECT_NEAR(size, 0.028, 0.001);
  for (int i = 1; i <= 9; ++i) {
    for (int j = 1; j <= 20; ++j) {
      const auto expected = GlobePoint(i, j);
      const engine3d::Point3D& p = show::g_show.grid.points[i - 1][j - 1];
      const double got[3] = {p.x, p.y, p.z};
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], expected[c] * size, 2e-6) << i << "," << j << " coordinate " << c;
      EXPECT_EQ(p.w, 1.0f);
    }
  }
}

// A key seen at frame k's check ends the scene after that frame's present,
// shrink and dimming: no clear, nothing more.
TEST_F(GridSceneTest, AKeyEndsTheSceneAfterTheFramesDimmingStep) {
  // The key arrives right after scene picture 541, taken at frame 540's present.
  EXPECT_TRUE(RunScene(541));
  EXPECT_EQ(pictures_, 541);
  uint8_t r, g, b;
  screen::GetRGB(130, r, g, b);
  EXPECT_EQ(g, 63 - (540 - 520));
  EXPECT_NE(harness::Copy(screen::Page(0)), harness::Picture(64000, 0));
}

}  // namespace
