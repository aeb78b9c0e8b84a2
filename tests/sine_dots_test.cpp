// The sine-dots swarm: where the dots go, the order of erase and draw, the
// number of frames, the closing fade and the key.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "effects/sine_dots.h"
#include "platform/headless/headless.h"
#include "screen/screen.h"
#include "show/context.h"
#include "support/harness.h"

namespace {

using harness::Picture;
using Palette = std::array<uint8_t, screen::kPaletteBytes>;

// The tables as the dots-and-ring scene fills them.
void FillTables() {
  for (int n = 0; n < 1100; ++n)
    show::g_show.sine_dots.SineTableA[n] = static_cast<uint8_t>(50 + std::nearbyint(49.0 * std::sin(2.0 * std::numbers::pi * n / 1100.0)));
  for (int n = 0; n < 1200; ++n)
    show::g_show.sine_dots.SineTableB[n] = static_cast<uint8_t>(50 + std::nearbyint(39.0 * std::sin(8.0 * std::numbers::pi * n / 1200.0)));
}

struct Pixel {
  int x, y;
};

// Where dot j is drawn in frame k (1..): the phases start at 100, 800, 300,
// 700, move by 4, 2, 2, 3 a frame, and the draw looks one step ahead.
Pixel DrawnAt(int j, int k) {
  const int q1 = 100 + 4 * k, q2 = 800 + 2 * k, q3 = 300 + 2 * k, q4 = 700 + 3 * k;
  const uint8_t* A = show::g_show.sine_dots.SineTableA;
  const uint8_t* B = show::g_show.sine_dots.SineTableB;
  return {A[(3 * j + q1) % 1100] + B[(4 * j + q2) % 1200] + 60, B[(3 * j + q4) % 1200] + A[(5 * j + q3) % 1100]};
}

uint8_t At(const uint8_t* page, Pixel p) { return page[p.x + 320 * p.y]; }

// A fresh screen with the dots' set-up: black pages, drawing aimed at page 1
// (the dots must still go to the screen).
void SetUpDots(platform::headless::Config config) {
  harness::FreshScreen(std::move(config));
  FillTables();
  screen::SetActivePage(1);
}

TEST(SineDots, DotsFollowTheirPathsAndGrowByTwoAFrame) {
  platform::headless::Config config;
  config.key_at = 3;  // seen after frame 3
  SetUpDots(std::move(config));
  effects::SineDots(1, 1500);
  EXPECT_EQ(platform::headless::PicturesTaken(), 3);

  // Frame 3 moves dots 0..5; their places worked out by hand from the
  // tables. The swarm trails so closely that dot 4 was last at dot 3's new
  // place (152, 171), and dot 5 at dot 4's (153, 169): their erases come
  // after those draws and black them out.
  const uint8_t* screen0 = screen::Page(0);
  const Pixel by_hand[6] = {{153, 178}, {153, 176}, {153, 174}, {152, 171}, {153, 169}, {154, 167}};
  const int colour[6] = {1, 2, 3, 0, 0, 6};
  int lit = 0;
  for (int i = 0; i < 64000; ++i) lit += screen0[i] != 0;
  EXPECT_EQ(lit, 4);
  for (int j = 0; j < 6; ++j) {
    EXPECT_EQ(DrawnAt(j, 3).x, by_hand[j].x) << "dot " << j;
    EXPECT_EQ(DrawnAt(j, 3).y, by_hand[j].y) << "dot " << j;
    EXPECT_EQ(At(screen0, by_hand[j]), colour[j]) << "dot " << j;
  }
  EXPECT_EQ(DrawnAt(4, 2).x, 152);
  EXPECT_EQ(DrawnAt(4, 2).y, 171);
  EXPECT_EQ(harness::Copy(screen::Page(1)), Picture(64000, 0));
  EXPECT_EQ(harness::Copy(screen::Page(2)), Picture(64000, 0));
}

TEST(SineDots, FirstFrameErasesWhereNothingWasDrawn) {
  platform::headless::Config config;
  config.key_at = 1;
  SetUpDots(std::move(config));
  std::memset(screen::Page(0), 200, 64000);
  effects::SineDots(1, 1500);

  // Dots 0 and 1, each blacking out its place of frame 0, then drawing.
  Picture expected(64000, 200);
  for (int j = 0; j <= 1; ++j) {
    const Pixel before = DrawnAt(j, 0);
    const Pixel now = DrawnAt(j, 1);
    expected[static_cast<std::size_t>(before.x + 320 * before.y)] = 0;
    expected[static_cast<std::size_t>(now.x + 320 * now.y)] = static_cast<uint8_t>(j + 1);
  }
  EXPECT_EQ(harness::Copy(screen::Page(0)), expected);
}

TEST(SineDots, EachDotErasesThenDrawsInDotOrder) {
  // Flat tables (A 50, B 0) put every dot at (110, 50); two raised entries
  // of B move single places by 5 columns.
  struct Case {
    const char* what;
    std::vector<int> raised_b;
    int pixel_115, pixel_110;  // at row 50
  };
  const Case cases[] = {
      // A dot that stands still erases its old pixel, then draws it again:
      // the last dot's colour stays.
      {"still dots", {}, 0, 2},
      // Dot 0 draws at (115, 50), where dot 1 was the frame before; dot
      // 1's erase comes after that draw and blacks it out.
      {"dot 1 erases over dot 0", {802, 804}, 0, 2},
  };
  for (const Case& c : cases) {
    platform::headless::Config config;
    config.key_at = 1;
    SetUpDots(std::move(config));
    std::memset(show::g_show.sine_dots.SineTableA, 50, sizeof show::g_show.sine_dots.SineTableA);
    std::memset(show::g_show.sine_dots.SineTableB, 0, sizeof show::g_show.sine_dots.SineTableB);
    for (int n : c.raised_b) show::g_show.sine_dots.SineTableB[n] = 5;
    effects::SineDots(1, 1500);

    Picture expected(64000, 0);
    expected[115 + 320 * 50] = static_cast<uint8_t>(c.pixel_115);
    expected[110 + 320 * 50] = static_cast<uint8_t>(c.pixel_110);
    EXPECT_EQ(harness::Copy(screen::Page(0)), expected) << c.what;
  }
}

TEST(SineDots, RunsFifteenHundredFramesAndFadesInTheLastSeventy) {
  std::vector<std::string> faults;
  Palette start{};
  for (int i = 0; i < screen::kPaletteBytes; ++i) start[static_cast<std::size_t>(i)] = static_cast<uint8_t>((i * 37) % 64);
  // Picture m is taken at the start of frame m and shows the palette left
  // by frame m - 1; frames 1430.. each take one level off every component.
  auto faded = [&](int steps) {
    Palette p{};
    for (int i = 0; i < screen::kPaletteBytes; ++i) p[static_cast<std::size_t>(i)] = static_cast<uint8_t>(std::max(0, start[static_cast<std::size_t>(i)] - steps));
    return p;
  };
  platform::headless::Config config;
  config.on_picture = [&](int64_t m, const uint8_t*, const uint8_t* palette) {
    const int steps = std::max(0, static_cast<int>(m) - 1430);
    if (std::memcmp(palette, faded(steps).data(), screen::kPaletteBytes) != 0 && faults.size() < 5)
      faults.push_back("picture " + std::to_string(m) + " is not " + std::to_string(steps) + " steps down");
  };
  SetUpDots(std::move(config));
  screen::SetPalette(start.data());
  effects::SineDots(1, 1500);

  EXPECT_EQ(faults, std::vector<std::string>{});
  EXPECT_EQ(platform::headless::PicturesTaken(), 1500);
  Palette live{};
  screen::GetPalette(live.data());
  EXPECT_EQ(live, faded(71));
  EXPECT_EQ(live, Palette{});
  // The last frame's swarm stays: its last dot, 1501, drawn over all others.
  EXPECT_EQ(At(screen::Page(0), DrawnAt(1501, 1500)), 1501 % 127 + 1);
}

TEST(SineDots, KeyEndsItAfterTheFrameWithTheFadeWhereItWas) {
  struct Case {
    int64_t key_at;  // arrives after this picture, taken at the start of frame key_at
    int frames;      // frames run; the key is seen at the end of the last
    int fade_steps;
  };
  const Case cases[] = {{0, 1, 0},      {1, 1, 0},      {800, 800, 0},
                        {1429, 1429, 0}, {1430, 1430, 1}, {1450, 1450, 21}};
  for (const Case& c : cases) {
    platform::headless::Config config;
    config.key_at = c.key_at;
    SetUpDots(std::move(config));
    Palette start{};
    start.fill(63);
    screen::SetPalette(start.data());
    effects::SineDots(1, 1500);

    EXPECT_EQ(platform::headless::PicturesTaken(), c.frames) << "key after picture " << c.key_at;
    Palette want{};
    want.fill(static_cast<uint8_t>(63 - c.fade_steps));
    Palette live{};
    screen::GetPalette(live.data());
    EXPECT_EQ(live, want) << "key after picture " << c.key_at;
    // The dot numbers stop at 1501 (the 1502nd dot), drawn last in the frame.
    if (c.key_at == 800) {
      const uint8_t* screen0 = screen::Page(0);
      EXPECT_EQ(At(screen0, DrawnAt(1501, 800)), 1501 % 127 + 1);
      EXPECT_NE(At(screen0, DrawnAt(1503, 800)), 1503 % 127 + 1) << "dots beyond the maximum moved";
    }
  }
}

}  // namespace
