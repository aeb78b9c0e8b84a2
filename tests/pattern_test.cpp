// The mirror pattern, the ramp palette and the curtain scene built on them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "screen/mirror_pattern.h"
#include "screen/palette_fx.h"
#include "screen/screen.h"
#include "sequencer/sequencer.h"
#include "show/context.h"
#include "support/harness.h"

namespace {

using harness::Picture;
using Palette = std::array<uint8_t, screen::kPaletteBytes>;

// The wave's offset at row counter t.
int Wave(int t) { return static_cast<int>(std::lround(40.0 * std::sin(7.0 * t * std::numbers::pi / 199.0))); }

// The pattern worked out pixel by pixel rather than band by band: a pixel
// belongs to every band whose step t and mirror copy land on it, and the
// highest such band is drawn last. Each copy is inverted for its t and k.
Picture ExpectedPattern() {
  Picture p(64000, 0);
  for (int Y = 0; Y < 200; ++Y) {
    for (int X = 0; X < 320; ++X) {
      int best = 0;
      auto band = [&](int t, int x) {  // the band whose step t puts its x here
        if (t < 0 || t > 199) return;
        const int k = x - 55 - Wave(t);
        if (k >= 1 && k <= 198) best = std::max(best, k);
      };
      band(Y, X);                  // (x, y)
      band(Y, 319 - X);            // (319 - x, y)
      band(199 - Y, 319 - X);      // (319 - x, 199 - y)
      band(199 - Y, X);            // (x, 199 - y)
      band(X, Y);                  // (y, x)
      band(319 - X, Y);            // (319 - y, x)
      band(319 - X, 199 - Y);      // (319 - y, 199 - x)
      band(X, 199 - Y);            // (y, 199 - x)
      p[static_cast<std::size_t>(X + 320 * Y)] = static_cast<uint8_t>(best);
    }
  }
  return p;
}

// The ramp palette by its rule, range by range.
Palette ExpectedRamp() {
  Palette p{};
  auto set = [&](int e, int r, int g, int b) {
    p[static_cast<std::size_t>(3 * e)] = static_cast<uint8_t>(r);
    p[static_cast<std::size_t>(3 * e + 1)] = static_cast<uint8_t>(g);
    p[static_cast<std::size_t>(3 * e + 2)] = static_cast<uint8_t>(b);
  };
  for (int e = 0; e <= 4; ++e) set(e, 28 + e, 0, 28 + e);
  for (int e = 5; e <= 31; ++e) set(e, 2 * e, e, e / 2);
  for (int j = 0; j <= 31; ++j) set(32 + j, 63 - 2 * j, 32 - j, 32 - j / 2);
  for (int j = 0; j <= 32; ++j) set(64 + j, 0, j, j);
  for (int j = 0; j <= 30; ++j) set(97 + j, 0, 31 - j, 31 - j);
  for (int j = 0; j <= 27; ++j) set(128 + j, 2 * j, 2 * j, 0);
  for (int j = 0; j <= 32; ++j) set(156 + j, 50 - j, 50 - j, 0);
  for (int e = 189; e <= 195; ++e) set(e, 0, 0, 0);
  for (int j = 0; j <= 31; ++j) set(196 + j, j, 0, j);
  for (int j = 0; j <= 27; ++j) set(228 + j, j, 0, j);
  return p;
}

// The saved ramp moved up by `shift` entries, entry 0 black.
Palette Rotated(const Palette& ramp, int shift) {
  Palette p{};
  for (int e = 1; e < 256; ++e) {
    const int m = ((e - shift) % 256 + 256) % 256;
    std::memcpy(&p[static_cast<std::size_t>(3 * e)], &ramp[static_cast<std::size_t>(3 * m)], 3);
  }
  return p;
}

Palette Live() {
  Palette p{};
  screen::GetPalette(p.data());
  return p;
}

// Page row (r + p) mod 200 on screen row r.
Picture Rolled(const Picture& page, int p) {
  Picture out(64000);
  for (int r = 0; r < 200; ++r) {
    std::memcpy(&out[static_cast<std::size_t>(320 * r)], &page[static_cast<std::size_t>(320 * ((r + p) % 200))], 320);
  }
  return out;
}

TEST(MirrorPattern, WaveOffsetsStartAsWorkedOutByHand) {
  const int by_hand[16] = {0, 4, 9, 13, 17, 21, 25, 28, 31, 34, 36, 38, 39, 40, 40, 40};
  for (int t = 0; t < 16; ++t) EXPECT_EQ(Wave(t), by_hand[t]) << "t = " << t;
}

TEST(MirrorPattern, CoversThePageWithTheBandsInOrder) {
  harness::FreshScreen();
  screen::SetActivePage(1);
  std::memset(screen::Page(1), 250, 64000);
  std::memset(screen::Page(2), 7, 64000);
  screen::DrawMirrorPattern();

  const Picture expected = ExpectedPattern();
  EXPECT_EQ(std::count(expected.begin(), expected.end(), 0), 0) << "the band rule leaves a gap";
  EXPECT_EQ(*std::max_element(expected.begin(), expected.end()), 198);
  EXPECT_EQ(harness::Copy(screen::Page(1)), expected);
  // Only the active page is drawn on, and no time passes.
  EXPECT_EQ(harness::Copy(screen::Page(0)), Picture(64000, 0));
  EXPECT_EQ(harness::Copy(screen::Page(2)), Picture(64000, 7));
  EXPECT_EQ(platform::headless::PicturesTaken(), 0);
}

TEST(MirrorPattern, RampPaletteHasTheEntriesItsRangesGive) {
  harness::FreshScreen();
  screen::BuildRampPalette();
  const Palette live = Live();
  EXPECT_EQ(live, ExpectedRamp());

  struct Entry {
    int index, r, g, b;
  };
  const Entry by_hand[] = {{0, 28, 0, 28}, {5, 10, 5, 2},   {32, 63, 32, 32}, {64, 0, 0, 0},
                          {96, 0, 32, 32}, {160, 46, 46, 0}, {190, 0, 0, 0},  {255, 27, 0, 27}};
  for (const Entry& e : by_hand) {
    const auto i = static_cast<std::size_t>(3 * e.index);
    EXPECT_EQ((std::array<int, 3>{live[i], live[i + 1], live[i + 2]}), (std::array<int, 3>{e.r, e.g, e.b}))
        << "entry " << e.index;
  }
}

// The scene on a fresh screen: the "text" is on pages 0 and 1, the floor on
// page 2. From a refresh boundary each fade step takes three pictures
// (30 ms is 2.1 refreshes, then a refresh wait).
constexpr int kFadePictures = 64 * 3;
// The refresh wait before the pattern is copied in: still the text, now black.
constexpr int kRevealPicture = kFadePictures + 1;
constexpr int kCurtainFrames = 401;
constexpr int kScenePictures = kRevealPicture + 2 * kCurtainFrames + kFadePictures;

// The first and second picture of curtain frame k (1..401).
constexpr int64_t FirstOf(int k) { return kRevealPicture + 2 * k - 1; }
constexpr int64_t SecondOf(int k) { return kRevealPicture + 2 * k; }

// The roll offset frame k shows: up one row a frame to 200, then back.
int Offset(int k) { return k <= 201 ? k - 1 : 401 - k; }

Picture Text() {
  Picture p(64000);
  for (int i = 0; i < 64000; ++i) p[static_cast<std::size_t>(i)] = static_cast<uint8_t>(200 + (i / 7) % 50);
  return p;
}
Picture Floor() {
  Picture p(64000);
  for (int i = 0; i < 64000; ++i) p[static_cast<std::size_t>(i)] = static_cast<uint8_t>(1 + (i / 320) % 11);
  return p;
}

void SetUpScene(platform::headless::Config config) {
  harness::FreshScreen(std::move(config));
  const Picture text = Text();
  const Picture floor = Floor();
  std::memcpy(screen::Page(0), text.data(), 64000);
  std::memcpy(screen::Page(1), text.data(), 64000);
  std::memcpy(screen::Page(2), floor.data(), 64000);
  screen::SetActivePage(1);
}

TEST(PatternScene, RollsUpAndBackUnderTheFlowingRamp) {
  const Picture pattern = ExpectedPattern();
  const Picture text = Text();
  const Palette ramp = ExpectedRamp();
  std::vector<std::string> faults;
  auto fault = [&](int64_t n, const std::string& what) {
    if (faults.size() < 10) faults.push_back("picture " + std::to_string(n) + ": " + what);
  };

  platform::headless::Config config;
  config.on_picture = [&](int64_t n, const uint8_t* screen, const uint8_t* palette) {
    const Picture shown(screen, screen + 64000);
    const Palette live = [&] {
      Palette p{};
      std::memcpy(p.data(), palette, screen::kPaletteBytes);
      return p;
    }();
    if (n <= kFadePictures) {
      if (shown != text) fault(n, "the text changed before it faded");
    } else if (n == kRevealPicture) {
      if (shown != text) fault(n, "the screen changed before the pattern is copied in");
      if (live != Palette{}) fault(n, "the palette is not black");
    } else if (n <= SecondOf(kCurtainFrames)) {
      const int k = static_cast<int>((n - kRevealPicture + 1) / 2);
      const bool first = n == FirstOf(k);
      if (shown != Rolled(pattern, Offset(k))) fault(n, "frame " + std::to_string(k) + " not rolled by its offset");
      // The first picture of frame k is seen before the frame's rotation.
      const Palette want = first ? (k == 1 ? ramp : Rotated(ramp, k - 2)) : Rotated(ramp, k - 1);
      if (live != want) fault(n, "frame " + std::to_string(k) + " palette");
    } else {
      if (shown != pattern) fault(n, "the fade does not show the unrolled pattern");
    }
  };
  SetUpScene(std::move(config));
  EXPECT_FALSE(sequencer::PatternAndCurtainScene());
  EXPECT_EQ(faults, std::vector<std::string>{});
  EXPECT_EQ(platform::headless::PicturesTaken(), kScenePictures);

  // What the grid scene starts from.
  EXPECT_EQ(Live(), Palette{});
  EXPECT_EQ(show::g_show.palette_cycle.CyclePos, 145);
  EXPECT_EQ(show::g_show.intro.SceneY, 401);
  EXPECT_EQ(show::g_show.intro.CurtainDir, 0);
  EXPECT_EQ(screen::ActivePageIndex(), 0);
  EXPECT_EQ(harness::Copy(screen::Page(0)), pattern);
  EXPECT_EQ(harness::Copy(screen::Page(1)), pattern);
  EXPECT_EQ(harness::Copy(screen::Page(2)), Floor());
}

TEST(PatternScene, OffsetsPlacePageRowsOnScreenRows) {
  // Screen row r shows page row (r + p) mod 200; spot frames worked out by hand.
  struct Case {
    int frame, offset;
  };
  for (const Case c : {Case{1, 0}, Case{101, 100}, Case{201, 200}, Case{202, 199}, Case{401, 0}}) {
    EXPECT_EQ(Offset(c.frame) % 200, c.offset % 200) << "frame " << c.frame;
  }
  const Picture pattern = ExpectedPattern();
  const Picture half = Rolled(pattern, 100);
  EXPECT_EQ(0, std::memcmp(&half[0], &pattern[320 * 100], 320));
  EXPECT_EQ(0, std::memcmp(&half[320 * 100], &pattern[0], 320));
}

TEST(PatternScene, KeyIsActedOnAtTheEndOfACurtainFrame) {
  struct Case {
    const char* when;
    int64_t key_at;
    int frames;      // curtain frames shown before the scene gives up
    int curtain_dir;
  };
  const Case cases[] = {
      {"waiting before the scene", 0, 1, 0},
      {"during the text's fade", 100, 1, 0},
      {"at the refresh before the pattern is shown", kRevealPicture, 1, 0},
      {"after frame 50's first picture", FirstOf(50), 50, 0},
      {"after frame 201's second picture", SecondOf(201), 201, 1},
      {"after the last frame's first picture", FirstOf(kCurtainFrames), kCurtainFrames, 0},
  };
  for (const Case& c : cases) {
    platform::headless::Config config;
    config.key_at = c.key_at;
    SetUpScene(std::move(config));
    EXPECT_TRUE(sequencer::PatternAndCurtainScene()) << c.when;
    // No further picture after the frame's second refresh wait: no fade.
    EXPECT_EQ(platform::headless::PicturesTaken(), SecondOf(c.frames)) << c.when;
    EXPECT_EQ(show::g_show.intro.SceneY, c.frames) << c.when;
    EXPECT_EQ(show::g_show.intro.CurtainDir, c.curtain_dir) << c.when;
    EXPECT_EQ(show::g_show.palette_cycle.CyclePos, c.frames % 256) << c.when;
    EXPECT_EQ(Live(), Rotated(ExpectedRamp(), c.frames - 1)) << c.when;
    EXPECT_EQ(harness::Copy(screen::Page(0)), Rolled(ExpectedPattern(), Offset(c.frames))) << c.when;
  }
}

}  // namespace
