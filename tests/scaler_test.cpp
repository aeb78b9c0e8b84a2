// The window's picture: integer nearest-neighbour enlargement, then bilinear
// to the 4:3 target.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "scaler/scaler.h"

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

}  // namespace
