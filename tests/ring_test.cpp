// The dots-and-ring scene: the dot colours and sine tables it hands to the
// swarm, the ring model, the depth sort, and the 500 ring frames, checked
// against the eggs' positions worked out here from the scene's rules (a
// turn about z by f degrees, then about x by 2f, seen through the window
// -7..8.5 by -5..6.5).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <numeric>
#include <vector>

#include "assets/assets.h"
#include "effects/sine_dots.h"
#include "platform/headless/headless.h"
#include "screen/screen.h"
#include "sequencer/sequencer.h"
#include "show/context.h"
#include "support/harness.h"

namespace {

constexpr double kDeg = std::numbers::pi / 180;
constexpr int kBalls = 44;

using Egg = std::array<float, 3>;

// The scene's state as a picture found it: that picture is taken at frame
// f's present and shows frame f - 1.
struct FrameState {
  int f = 0;
  std::array<Egg, kBalls> eggs;
  std::array<float, kBalls> depth;
  std::array<int16_t, kBalls> order;
};

struct Screen {
  int x, y;  // a egg's top-left pixel
  double depth;
};

// Egg n's top-left pixel in frame f, and its depth.
Screen Place(const Egg& p, int f) {
  const double a = f * kDeg, b = 2 * f * kDeg;
  const double x = p[0] * std::cos(a) - p[1] * std::sin(a);
  const double y1 = p[0] * std::sin(a) + p[1] * std::cos(a);
  const double y = y1 * std::cos(b) - p[2] * std::sin(b);
  const double z = y1 * std::sin(b) + p[2] * std::cos(b);
  const int sx = static_cast<int>(std::nearbyint(319 / 15.5 * (x + 7)));
  const int sy = static_cast<int>(std::nearbyint(199 / 11.5 * (y + 5)));
  return {sx + 8, sy + 9, z};
}

struct Recording {
  bool key = false;
  std::vector<uint8_t> palette_before, first_palette;  // before the scene, at its first picture
  std::vector<uint8_t> table_a, table_b;
  std::vector<sequencer::RingState::Vec3> ring_model;  // as the scene left it
  std::vector<FrameState> frames;  // frames[f - 1], as seen at frame f's present
  std::vector<int64_t> picture_of_frame;
  int64_t pictures = 0;
  std::vector<std::string> picture_faults;
  bool palette_is_pre_morph = true;
};

// The palette the title scene keeps for later: the stored one.
void SetPreMorphPalette() { std::memcpy(show::g_show.intro.PreMorphPalette, show::g_show.BasePalette, screen::kPaletteBytes); }

// Checks the picture of the ring frame that `state` was drawn from: the nearest
// egg lies on top, exactly where the rules place it, and nothing lies
// outside the eggs' area.
void CheckPicture(const uint8_t* page, const FrameState& state, std::vector<std::string>& faults) {
  const int f = state.f;
  std::vector<Screen> placed;
  for (const Egg& b : state.eggs) placed.push_back(Place(b, f));
  std::vector<int> by_depth(kBalls);
  std::iota(by_depth.begin(), by_depth.end(), 0);
  std::sort(by_depth.begin(), by_depth.end(), [&](int i, int j) { return placed[i].depth < placed[j].depth; });
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      if (page[x + 320 * y] != 0 && (x < 90 || x > 229 || y < 35 || y > 174)) {
        faults.push_back("frame " + std::to_string(f) + ": a pixel at " + std::to_string(x) + "," + std::to_string(y));
        return;
      }
    }
  }
  if (placed[by_depth[1]].depth - placed[by_depth[0]].depth < 1e-5) return;  // no clear nearest egg
  const Screen top = placed[by_depth[0]];
  for (int c = 0; c < 16; ++c) {
    for (int r = 0; r < 19; ++r) {
      const uint8_t v = assets::EggImage[c * 19 + r];
      if (v != 103 && page[top.x + c + 320 * (top.y + r)] != v) {
        faults.push_back("frame " + std::to_string(f) + ": nearest egg not whole at " + std::to_string(top.x) +
                         "," + std::to_string(top.y));
        return;
      }
    }
  }
}

Recording Record(int64_t key_at = -1) {
  Recording rec;
  FrameState last;
  platform::headless::Config config;
  config.key_at = key_at;
  config.on_picture = [&](int64_t number, const uint8_t* page, const uint8_t* palette) {
    if (rec.first_palette.empty()) rec.first_palette.assign(palette, palette + screen::kPaletteBytes);
    FrameState now;
    now.f = show::g_show.ring.f;
    if (now.f == 0) return;  // the swarm and the set-up
    for (int n = 0; n < kBalls; ++n) {
      const auto& p = show::g_show.ring.BallPoints[n];
      now.eggs[n] = {p.x, p.y, p.z};
      now.depth[n] = show::g_show.ring.depth[n];
      now.order[n] = show::g_show.ring.order[n];
    }
    if (std::memcmp(palette, show::g_show.intro.PreMorphPalette, screen::kPaletteBytes) != 0) rec.palette_is_pre_morph = false;
    if (last.f != 0) CheckPicture(page, last, rec.picture_faults);
    rec.frames.push_back(now);
    rec.picture_of_frame.push_back(number);
    last = now;
  };
  harness::FreshScreen(config);
  SetPreMorphPalette();
  rec.palette_before.resize(screen::kPaletteBytes);
  screen::GetPalette(rec.palette_before.data());
  rec.key = sequencer::DotsAndRingScene();
  rec.pictures = platform::headless::PicturesTaken();
  rec.table_a.assign(show::g_show.sine_dots.SineTableA, show::g_show.sine_dots.SineTableA + 1100);
  rec.table_b.assign(show::g_show.sine_dots.SineTableB, show::g_show.sine_dots.SineTableB + 1200);
  rec.ring_model.assign(std::begin(show::g_show.ring.RingModel), std::end(show::g_show.ring.RingModel));
  return rec;
}

class RingSceneTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { run_ = new Recording(Record()); }
  static void TearDownTestSuite() {
    delete run_;
    run_ = nullptr;
  }
  static const FrameState& Frame(int f) { return run_->frames[f - 1]; }
  static Recording* run_;
};
Recording* RingSceneTest::run_ = nullptr;

TEST_F(RingSceneTest, SineTablesHoldTheirRoundedSines) {
  const auto& a = run_->table_a;
  const auto& b = run_->table_b;
  EXPECT_EQ((std::array<int, 4>{a[0], a[275], a[550], a[825]}), (std::array<int, 4>{50, 99, 50, 1}));
  EXPECT_EQ((std::array<int, 4>{b[0], b[75], b[150], b[225]}), (std::array<int, 4>{50, 89, 50, 11}));
  struct Table {
    const std::vector<uint8_t>* values;
    double amplitude, periods;
    int lowest, highest;
  };
  for (const Table& t : {Table{&a, 49, 1, 1, 99}, Table{&b, 39, 4, 11, 89}}) {
    const int size = static_cast<int>(t.values->size());
    for (int n = 0; n < size; ++n) {
      const double exact = t.amplitude * std::sin(2 * std::numbers::pi * t.periods * n / size);
      const int got = (*t.values)[n] - 50;
      // Where the exact value is a half (16 entries of the second table) the
      // last bits of the sine decide; elsewhere it is the nearest integer.
      if (std::abs(std::abs(exact - std::floor(exact)) - 0.5) < 1e-9) {
        EXPECT_TRUE(got == std::floor(exact) || got == std::ceil(exact)) << "entry " << n;
      } else {
        EXPECT_EQ(got, std::lround(exact)) << "entry " << n << " of " << size;
      }
    }
    EXPECT_EQ(*std::min_element(t.values->begin(), t.values->end()), t.lowest);
    EXPECT_EQ(*std::max_element(t.values->begin(), t.values->end()), t.highest);
  }
}

TEST_F(RingSceneTest, DotColoursRunGreenYellowRedYellowGreen) {
  const auto& pal = run_->first_palette;
  for (int e = 0; e < 256; ++e) {
    std::array<int, 3> expected;
    if (e == 0 || e >= 128) expected = {run_->palette_before[3 * e], run_->palette_before[3 * e + 1],
                                        run_->palette_before[3 * e + 2]};
    else if (e <= 31) expected = {2 * e, 63, 0};
    else if (e <= 63) expected = {63, 63 - 2 * (e - 32), 0};
    else if (e <= 95) expected = {63, 2 * (e - 64), 0};
    else expected = {2 * (127 - e), 63, 0};
    EXPECT_EQ((std::array<int, 3>{pal[3 * e], pal[3 * e + 1], pal[3 * e + 2]}), expected) << "entry " << e;
  }
}

TEST_F(RingSceneTest, RingModelIsFourRingsOfElevenOnRadiusTwo) {
  const auto& m = run_->ring_model;
  EXPECT_EQ((Egg{m[0].x, m[0].y, m[0].z}), (Egg{0, 1.5f, 2}));
  EXPECT_FLOAT_EQ(m[1].x, 1.0812815f);
  EXPECT_FLOAT_EQ(m[1].z, 1.6825070f);
  EXPECT_EQ((Egg{m[11].x, m[11].y, m[11].z}), (Egg{0, 0.5f, 2}));
  EXPECT_EQ((Egg{m[43].x, m[43].y, m[43].z}), (Egg{m[10].x, -1.5f, m[10].z}));
  const float heights[4] = {1.5f, 0.5f, -0.5f, -1.5f};
  for (int ringno = 0; ringno < 4; ++ringno) {
    for (int i = 0; i <= 10; ++i) {
      const auto& p = m[11 * ringno + i];
      const double angle = i * 360.0 / 11 * kDeg;
      EXPECT_NEAR(p.x, 2 * std::sin(angle), 1e-6) << ringno << "," << i;
      EXPECT_NEAR(p.z, 2 * std::cos(angle), 1e-6) << ringno << "," << i;
      EXPECT_EQ(p.y, heights[ringno]);
      EXPECT_EQ(p.x, m[i].x);  // every ring repeats the first one's x and z
      EXPECT_EQ(p.z, m[i].z);
    }
  }
}

TEST(DepthOrder, ExchangeSortNeverSwapsEqualKeys) {
  struct Case {
    const char* name;
    std::array<float, kBalls> keys;
    std::array<int16_t, kBalls> expected;
  };
  std::vector<Case> cases;
  Case equal{"all keys equal", {}, {}};
  equal.keys.fill(0.25f);
  std::iota(equal.expected.begin(), equal.expected.end(), int16_t{1});
  cases.push_back(equal);

  Case reversed{"keys falling", {}, {}};
  for (int n = 0; n < kBalls; ++n) {
    reversed.keys[n] = static_cast<float>(kBalls - n);
    reversed.expected[n] = static_cast<int16_t>(kBalls - n);
  }
  cases.push_back(reversed);

  // Eggs 1 and 2 share a key and egg 3 is nearer: the exchange of 1 and 3
  // leaves 1 behind 2, so equal keys need not keep their numbering.
  Case ties{"a tie behind a nearer egg", {}, {}};
  for (int n = 0; n < kBalls; ++n) {
    ties.keys[n] = static_cast<float>(10 + n);
    ties.expected[n] = static_cast<int16_t>(n + 1);
  }
  ties.keys[0] = ties.keys[1] = 1;
  ties.keys[2] = 0;
  ties.expected[0] = 3;
  ties.expected[1] = 2;
  ties.expected[2] = 1;
  cases.push_back(ties);

  for (const Case& c : cases) {
    std::array<int16_t, kBalls> order;
    order.fill(-1);
    engine3d::SortByDepth(c.keys.data(), order.data(), kBalls);
    EXPECT_EQ(order, c.expected) << c.name;
  }
}

TEST_F(RingSceneTest, RunsFiveHundredFramesOneAPicture) {
  EXPECT_FALSE(run_->key);
  ASSERT_EQ(run_->frames.size(), 500u);
  for (int f = 1; f <= 500; ++f) {
    EXPECT_EQ(Frame(f).f, f);
    EXPECT_EQ(run_->picture_of_frame[f - 1], run_->picture_of_frame[0] + f - 1);
  }
  // The scene ends right after the last frame's present.
  EXPECT_EQ(run_->pictures, run_->picture_of_frame.back());
  EXPECT_TRUE(run_->palette_is_pre_morph);
}

TEST_F(RingSceneTest, CubePointsBecomeBallsWithTheirCoordinatesRotated) {
  // Seen after the first growth step: egg n is (cz, cx, cy) / 100, then 1.1 times that.
  for (int n = 1; n <= kBalls; ++n) {
    const float* c = assets::CubeEdgePoint(n);
    const Egg expected = {static_cast<float>(static_cast<float>(c[2] / 100.0) * 1.1),
                           static_cast<float>(static_cast<float>(c[0] / 100.0) * 1.1),
                           static_cast<float>(static_cast<float>(c[1] / 100.0) * 1.1)};
    EXPECT_EQ(Frame(1).eggs[n - 1], expected) << "egg " << n;
  }
  // Cube points (-2, 2, -2) and (1, 2, -2) are eggs 1 and 4.
  const Egg one = Frame(1).eggs[0], four = Frame(1).eggs[3];
  const double one_expected[3] = {-0.02, -0.02, 0.02}, four_expected[3] = {-0.02, 0.01, 0.02};
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(one[k], 1.1 * one_expected[k], 1e-8);
    EXPECT_NEAR(four[k], 1.1 * four_expected[k], 1e-8);
  }
}

TEST_F(RingSceneTest, SizeGrowsHoldsShrinksAndTurnsIntoRings) {
  auto largest = [](int f) {
    double m = 0;
    for (const Egg& b : Frame(f).eggs) {
      for (float c : b) m = std::max(m, static_cast<double>(std::abs(c)));
    }
    return m;
  };
  const double full = 0.02 * std::pow(1.1, 49);
  struct Case {
    int frame;
    double size;
  };
  const std::vector<Case> cases = {
      {1, 0.022},          {49, full},
      {50, full},          {200, full},
      {201, full * 0.91},  {249, full * std::pow(0.91, 49)},
      {250, 0.02},         {251, 0.022},
      {299, full},         {450, full},
      {451, full * 0.91},  {500, full * std::pow(0.91, 50)},
  };
  for (const Case& c : cases) EXPECT_NEAR(largest(c.frame), c.size, c.size * 2e-6) << "frame " << c.frame;
  EXPECT_NEAR(full, 2.134, 0.001);
  // Frame 250's shrink is dropped: the rings start at exactly 1/100.
  for (int n = 0; n < kBalls; ++n) {
    const auto& m = run_->ring_model[static_cast<size_t>(n)];
    EXPECT_EQ(Frame(250).eggs[n], (Egg{m.x / 100, m.y / 100, m.z / 100})) << "egg " << n + 1;
  }
}

TEST_F(RingSceneTest, DepthKeysAreSortedEveryFrame) {
  for (int f = 1; f <= 500; ++f) {
    const FrameState& s = Frame(f);
    std::array<int16_t, kBalls> sorted = s.order;
    std::sort(sorted.begin(), sorted.end());
    std::array<int16_t, kBalls> all;
    std::iota(all.begin(), all.end(), int16_t{1});
    ASSERT_EQ(sorted, all) << "frame " << f;
    for (int n = 0; n < kBalls; ++n) {
      ASSERT_NEAR(s.depth[n], Place(s.eggs[n], f).depth, 1e-5) << "frame " << f << " egg " << n + 1;
    }
    for (int n = 1; n < kBalls; ++n) ASSERT_LE(s.depth[s.order[n - 1] - 1], s.depth[s.order[n] - 1]) << "frame " << f;
  }
}

TEST_F(RingSceneTest, BallsStayOnTheScreenAndTheNearestIsOnTop) {
  for (int f = 1; f <= 500; ++f) {
    for (const Egg& b : Frame(f).eggs) {
      const Screen s = Place(b, f);
      ASSERT_TRUE(s.x >= 90 && s.x + 15 <= 229 && s.y >= 35 && s.y + 18 <= 174)
          << "frame " << f << ": egg at " << s.x << "," << s.y;
    }
  }
  for (const std::string& fault : run_->picture_faults) ADD_FAILURE() << fault;
}

// A key during the swarm ends it; the ring set-up runs and the key is seen
// after the first ring frame. A key during the ring half is seen after the
// frame's present.
TEST(RingSceneKeys, TheKeyIsSeenAfterARingFramesPresent) {
  const Recording during_dots = Record(50);
  EXPECT_TRUE(during_dots.key);
  ASSERT_EQ(during_dots.frames.size(), 1u);
  EXPECT_EQ(show::g_show.ring.f, 1);

  const int64_t tenth = Record().picture_of_frame.at(9);  // taken at ring frame 10's present
  const Recording during_ring = Record(tenth);
  EXPECT_TRUE(during_ring.key);
  EXPECT_EQ(during_ring.frames.size(), 10u);
  EXPECT_EQ(during_ring.pictures, tenth);
}

}  // namespace
