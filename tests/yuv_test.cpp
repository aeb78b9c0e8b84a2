// The web video's conversion against BT.709's formulas in floating point:
// every sample within 1 of the rounded exact value, whatever the region's
// shape, and nothing outside the region written.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "yuv.h"

namespace {

struct Exact {
  double y, cb, cr;
};

// Limited range: Y = 16 + 219 E'y, C = 128 + 224 E'c, from R, G, B in 0..1.
Exact Bt709(double r, double g, double b) {
  const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  return {16 + 219 * y, 128 + 224 * (b - y) / 1.8556, 128 + 224 * (r - y) / 1.5748};
}

uint32_t Pixel(int r, int g, int b) { return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }

// The planes a w x h frame of `rgb` must give in x0..x1, y0..y1; samples
// outside keep `outside`.
std::vector<double> Reference(const std::vector<uint32_t>& rgb, int w, int h, int x0, int x1, int y0, int y1,
                              double outside) {
  std::vector<double> out(static_cast<std::size_t>(w * h * 3 / 2), outside);
  const auto channel = [](uint32_t p, int shift) { return ((p >> shift) & 0xFF) / 255.0; };
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      const uint32_t p = rgb[static_cast<std::size_t>(y * w + x)];
      out[static_cast<std::size_t>(y * w + x)] = Bt709(channel(p, 16), channel(p, 8), channel(p, 0)).y;
    }
  }
  for (int y = y0; y <= y1; y += 2) {
    for (int x = x0; x <= x1; x += 2) {
      double cb = 0, cr = 0;
      for (int dy = 0; dy < 2; ++dy) {
        for (int dx = 0; dx < 2; ++dx) {
          const uint32_t p = rgb[static_cast<std::size_t>((y + dy) * w + x + dx)];
          const Exact e = Bt709(channel(p, 16), channel(p, 8), channel(p, 0));
          cb += e.cb / 4;
          cr += e.cr / 4;
        }
      }
      const std::size_t at = static_cast<std::size_t>((y / 2) * (w / 2) + x / 2);
      out[static_cast<std::size_t>(w * h) + at] = cb;
      out[static_cast<std::size_t>(w * h * 5 / 4) + at] = cr;
    }
  }
  return out;
}

TEST(Yuv, EverySampleIsWithinOneOfTheExactValueAndOnlyTheRegionIsWritten) {
  std::mt19937 random(7);
  const auto any = [&] { return static_cast<int>(random() % 256); };
  // Regions of every remainder after the SIMD loops' steps, with
  // a pitch longer than a row, in every kind of pixel: extremes, greys, and
  // random colours, which also give blocks of four different pixels.
  const int w = 70, h = 6, pitch = 75;
  std::vector<uint32_t> rgb(static_cast<std::size_t>(pitch * h));
  const uint32_t kinds[] = {Pixel(0, 0, 0),     Pixel(255, 255, 255), Pixel(255, 0, 0), Pixel(0, 255, 0),
                            Pixel(0, 0, 255),   Pixel(128, 128, 128), Pixel(1, 254, 3), Pixel(255, 255, 0)};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < pitch; ++x) {
      // (The first rows' pairs of columns as blocks of one kind.)
      rgb[static_cast<std::size_t>(y * pitch + x)] = y < 2 && x < 16 ? kinds[x / 2] : Pixel(any(), any(), any());
    }
  }
  std::vector<uint32_t> packed(static_cast<std::size_t>(w * h));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) packed[static_cast<std::size_t>(y * w + x)] = rgb[static_cast<std::size_t>(y * pitch + x)];
  }
  struct Region {
    int x0, x1, y0, y1;
  };
  const Region regions[] = {{0, w - 1, 0, h - 1}, {2, 37, 2, 3}, {16, 47, 0, 5}, {4, 49, 0, 1}, {0, 49, 2, 5}, {68, 69, 4, 5}};
  using capture::YuvLoops;
  for (const auto loops : {YuvLoops::kFastest, YuvLoops::kSse2, YuvLoops::kPortable}) {
    for (const Region& r : regions) {
      std::vector<uint8_t> yuv(capture::YuvFrameBytes(w, h), 77);
      capture::ToYuv420(rgb.data(), pitch, w, h, r.x0, r.x1, r.y0, r.y1, yuv.data(), loops);
      const std::vector<double> want = Reference(packed, w, h, r.x0, r.x1, r.y0, r.y1, 77);
      int off = 0;
      for (std::size_t i = 0; i < yuv.size(); ++i) {
        if (std::abs(yuv[i] - want[i]) > 1.0 && off++ < 5) {
          ADD_FAILURE() << "loops " << static_cast<int>(loops) << ", sample " << i << " of region " << r.x0 << ".." << r.x1 << " x " << r.y0 << ".." << r.y1
                        << ": " << int{yuv[i]} << ", exactly " << want[i];
        }
      }
    }
  }
  // The ends of the ranges exactly: black, white and grey.
  std::vector<uint8_t> yuv(capture::YuvFrameBytes(w, h));
  capture::ToYuv420(rgb.data(), pitch, w, h, 0, 1, 0, 1, yuv.data());
  EXPECT_EQ(yuv[0], 16);
  EXPECT_EQ(yuv[w * h], 128);
  EXPECT_EQ(yuv[w * h * 5 / 4], 128);
  capture::ToYuv420(rgb.data(), pitch, w, h, 2, 3, 0, 1, yuv.data());
  EXPECT_EQ(yuv[2], 235);
  EXPECT_EQ(yuv[w * h + 1], 128);
  EXPECT_EQ(yuv[w * h * 5 / 4 + 1], 128);
}

}  // namespace
