// The window's picture: integer nearest-neighbour enlargement, then bilinear
// to the 4:3 target.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "scaler/scaler.h"
#include "support/reference_scaler.h"

namespace {

struct Target {
  int width, height, factor;
};

class SharpScalerTest : public ::testing::TestWithParam<Target> {};

std::vector<uint32_t> Scaled(const scaler::SharpScaler& s, const std::vector<uint8_t>& screen,
                             const uint32_t* colours) {
  std::vector<uint32_t> out(static_cast<size_t>(s.width()) * static_cast<size_t>(s.height()), 0xDEADBEEF);
  bool changed[200];
  std::fill(changed, changed + 200, true);
  s.Scale(screen.data(), colours, changed, out.data(), s.width());
  return out;
}

TEST_P(SharpScalerTest, AFlatPictureStaysExactlyItsColour) {
  const Target t = GetParam();
  scaler::SharpScaler s;
  s.Plan(t.width, t.height);
  EXPECT_EQ(s.factor(), t.factor);
  uint32_t colours[256] = {};
  colours[7] = 0x00A1B2C3;
  const auto out = Scaled(s, std::vector<uint8_t>(64000, 7), colours);
  for (uint32_t px : out) ASSERT_EQ(px, 0x00A1B2C3u);
}

TEST_P(SharpScalerTest, EveryTargetPixelLiesBetweenItsNeighbouringSourcePixels) {
  // Source pixel (x, y) has grey (x + y) / 3; a target pixel must be no darker
  // than the darkest and no brighter than the brightest source pixel of the
  // 2x2 block its centre falls in.
  const Target t = GetParam();
  scaler::SharpScaler s;
  s.Plan(t.width, t.height);
  uint32_t colours[256];
  for (int i = 0; i < 256; ++i) colours[i] = static_cast<uint32_t>(i) * 0x010101u;
  std::vector<uint8_t> screen(64000);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) screen[static_cast<size_t>(320 * y + x)] = static_cast<uint8_t>((x + y) / 3);
  }
  const auto out = Scaled(s, screen, colours);
  for (int y = 0; y < t.height; ++y) {
    const double sy = (y + 0.5) * 200.0 / t.height;
    for (int x = 0; x < t.width; ++x) {
      const double sx = (x + 0.5) * 320.0 / t.width;
      const int lo = (std::max(0, static_cast<int>(sx) - 1) + std::max(0, static_cast<int>(sy) - 1)) / 3;
      const int hi = (std::min(319, static_cast<int>(sx) + 1) + std::min(199, static_cast<int>(sy) + 1)) / 3;
      const int v = static_cast<int>(out[static_cast<size_t>(y * t.width + x)] & 0xFF);
      ASSERT_GE(v, lo) << x << "," << y;
      ASSERT_LE(v, hi) << x << "," << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Windows, SharpScalerTest,
                         ::testing::Values(Target{640, 480, 2}, Target{960, 720, 3}, Target{1440, 1080, 4},
                                           Target{333, 250, 1}));

TEST(SharpScaler, ColumnsAtAWholeFactorAreSharpCopies) {
  scaler::SharpScaler s;
  s.Plan(640, 480);
  uint32_t colours[256];
  for (int i = 0; i < 256; ++i) colours[i] = static_cast<uint32_t>(i);
  std::vector<uint8_t> screen(64000);
  for (int i = 0; i < 64000; ++i) screen[static_cast<size_t>(i)] = static_cast<uint8_t>((i % 320) % 2 ? 200 : 10);
  const auto out = Scaled(s, screen, colours);
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) ASSERT_EQ(out[static_cast<size_t>(640 * y + x)], (x / 2) % 2 ? 200u : 10u);
  }
}

TEST(SharpScaler, OnlyRowsMadeFromChangedSourceRowsAreWritten) {
  scaler::SharpScaler s;
  s.Plan(640, 480);
  uint32_t colours[256] = {};
  std::vector<uint8_t> screen(64000, 0);
  std::vector<uint32_t> out(640 * 480, 0xDEADBEEF);
  bool changed[200] = {};
  changed[100] = true;
  const auto [first, last] = s.Scale(screen.data(), colours, changed, out.data(), 640);
  EXPECT_LE(first, 240);
  EXPECT_GE(last, 241);
  EXPECT_LE(last - first, 3);
  for (int y = 0; y < 480; ++y) EXPECT_EQ(out[static_cast<size_t>(640 * y)] == 0u, y >= first && y <= last) << y;
}

::testing::AssertionResult Same(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want, int pitch) {
  for (size_t i = 0; i < got.size(); ++i) {
    if (got[i] != want[i]) {
      return ::testing::AssertionFailure() << "differs at " << i % static_cast<size_t>(pitch) << ","
                                           << i / static_cast<size_t>(pitch) << ": " << got[i] << " not "
                                           << want[i];
    }
  }
  return ::testing::AssertionSuccess();
}

// The rewritten scaler against the frozen one, with each set of inner loops:
// the same pixels, the same rows left alone and the same rows reported, at
// window sizes people use and at odd, tiny and far-from-4:3 ones, for noisy
// and blocky pictures, random colours (all 32 bits) and random sets of
// changed rows; then pictures changed in boxes and colours, drawn from the
// changes FindChanges finds, against the whole new picture. The outputs
// persist from picture to picture, so partial updates are compared as the
// window sees them; the pitch is wider than a row, so a write past a row's
// end shows.
TEST(SharpScaler, MatchesTheFrozenScalerBitForBit) {
  struct Size {
    int width, height;
  };
  const Size sizes[] = {
      {640, 480},  {1280, 960}, {1440, 1080}, {1920, 1440}, {2880, 2160}, {320, 240},  {320, 200},
      {960, 720},  {800, 600},  {1024, 768},  {1366, 768},  {1400, 1050}, {1920, 1080}, {3840, 2160},
      {641, 481},  {639, 479},  {321, 201},   {333, 250},   {319, 199},  {1001, 753},  {1443, 1077},
      {1, 1},      {2, 1},      {1, 2},       {3, 3},       {7, 5},      {100, 75},    {160, 120},
      {1000, 200}, {1920, 400}, {5000, 210},  {300, 1000},  {640, 2000}, {2000, 300},  {4, 600}};
  std::mt19937 rng(16);
  auto draw = [&](uint32_t n) { return static_cast<uint32_t>((uint64_t{rng()} * n) >> 32); };
  std::vector<uint8_t> screen(64000);
  uint32_t colours[256];
  bool changed[200];
  for (const Size size : sizes) {
    using Kernels = scaler::SharpScaler::Kernels;
    for (const auto kernels : {Kernels::kFastest, Kernels::kSse2, Kernels::kPortable}) {
      const char* path = kernels == Kernels::kPortable ? " portable" : kernels == Kernels::kSse2 ? " SSE2" : "";
      const std::string where = std::to_string(size.width) + "x" + std::to_string(size.height) + path;
      scaler::SharpScaler fast;
      fast.Plan(size.width, size.height, kernels);
      reference::ReferenceScaler frozen;
      frozen.Plan(size.width, size.height);
      ASSERT_EQ(fast.factor(), frozen.factor()) << where;
      const int pitch = size.width + 3;
      const size_t pixels = static_cast<size_t>(pitch) * static_cast<size_t>(size.height);
      std::vector<uint32_t> got(pixels, 0xDEADBEEF), want(pixels, 0xDEADBEEF);
      for (int picture = 0; picture < 4; ++picture) {
        if (picture % 2 == 0) {
          for (auto& p : screen) p = static_cast<uint8_t>(rng());
        } else {  // flat blocks of random size: long runs and sharp edges
          for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) {
              const int cell = (y / (1 + picture * 3)) * 331 + x / (1 + static_cast<int>(draw(9)));
              screen[static_cast<size_t>(320 * y + x)] = static_cast<uint8_t>(cell * 37 % 251);
            }
          }
        }
        for (auto& c : colours) c = rng();
        const uint32_t share = picture == 0 ? 4 : draw(5);  // of 4: every row, or about that share
        for (bool& c : changed) c = draw(4) < share;
        if (picture == 3) {
          std::fill(changed, changed + 200, false);
          changed[draw(200)] = true;
        }
        const auto w = frozen.Scale(screen.data(), colours, changed, want.data(), pitch);
        const auto g = fast.Scale(screen.data(), colours, changed, got.data(), pitch);
        ASSERT_EQ(g, w) << where << " picture " << picture;
        ASSERT_TRUE(Same(got, want, pitch)) << where << " picture " << picture;
      }
      // Then pictures that change in parts, as the window shows them: the
      // changes found against the picture before and only they written, on
      // top of it, against the whole new picture from the frozen scaler.
      std::fill(changed, changed + 200, true);
      frozen.Scale(screen.data(), colours, changed, want.data(), pitch);
      fast.Scale(screen.data(), colours, changed, got.data(), pitch);
      for (int edit = 0; edit < 6; ++edit) {
        const std::vector<uint8_t> shown = screen;
        uint32_t shown_colours[256];
        std::copy(colours, colours + 256, shown_colours);
        for (int box = 0; box < 3; ++box) {  // moving things: a few boxes of new pixels
          const int x = static_cast<int>(draw(320)), y = static_cast<int>(draw(200));
          const int w = 1 + static_cast<int>(draw(40)), h = 1 + static_cast<int>(draw(30));
          for (int yy = y; yy < std::min(200, y + h); ++yy) {
            for (int xx = x; xx < std::min(320, x + w); ++xx) {
              screen[static_cast<size_t>(320 * yy + xx)] = static_cast<uint8_t>(rng());
            }
          }
        }
        if (edit % 3 != 0) {  // colour cycling changes a few colours, a fade many
          for (int k = 0; k < (edit % 3 == 1 ? 3 : 40); ++k) colours[draw(256)] = rng();
        }
        scaler::Span spans[200];
        scaler::FindChanges(shown.data(), shown_colours, screen.data(), colours, spans);
        const auto g = fast.Scale(screen.data(), colours, spans, got.data(), pitch);
        const auto w = frozen.Scale(screen.data(), colours, changed, want.data(), pitch);
        ASSERT_LE(w.first, g.first) << where << " edit " << edit;
        ASSERT_GE(w.second, g.second) << where << " edit " << edit;
        ASSERT_TRUE(Same(got, want, pitch)) << where << " edit " << edit;
      }
    }
  }
}

TEST(FindChanges, GivesPerRowTheColumnsWhosePixelsLookDifferent) {
  std::vector<uint8_t> shown(64000, 1), screen(64000, 1);
  uint32_t shown_colours[256], colours[256];
  for (int i = 0; i < 256; ++i) shown_colours[i] = colours[i] = static_cast<uint32_t>(i) * 0x010203u;
  screen[320 * 5 + 10] = 2;                             // one pixel of row 5
  screen[320 * 9 + 0] = screen[320 * 9 + 319] = 3;      // both ends of row 9
  screen[320 * 12 + 100] = 7;                           // row 12: index 7, recoloured below
  shown[320 * 12 + 100] = 7;
  screen[320 * 12 + 250] = 7;
  shown[320 * 12 + 250] = 7;
  colours[7] = 0x00ABCDEF;
  colours[200] = 0x00123456;                            // recoloured but nowhere on screen
  scaler::Span spans[200];
  scaler::FindChanges(shown.data(), shown_colours, screen.data(), colours, spans);
  for (int y = 0; y < 200; ++y) {
    const scaler::Span want = y == 5 ? scaler::Span{10, 10} : y == 9 ? scaler::Span{0, 319}
                              : y == 12 ? scaler::Span{100, 250} : scaler::Span{320, -1};
    EXPECT_EQ(spans[y].first, want.first) << y;
    EXPECT_EQ(spans[y].last, want.last) << y;
  }
  // A fade: every colour changes, so every row changed wholly.
  for (auto& c : colours) c ^= 0x00010101u;
  scaler::FindChanges(shown.data(), shown_colours, screen.data(), colours, spans);
  for (int y = 0; y < 200; ++y) EXPECT_TRUE(spans[y].first == 0 && spans[y].last == 319) << y;
}

}  // namespace
