// The end scroller: the still composition, the bar colours, the credits
// rising one glyph row per frame, the bars and the hen from channel levels.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "assets/assets.h"
#include "platform/headless/headless.h"
#include "screen/screen.h"
#include "sequencer/end_scroller.h"
#include "sequencer/sequencer.h"
#include "show/context.h"
#include "support/harness.h"

namespace {

using harness::Picture;

constexpr int kFrames = 51 * 17 + 150;  // the loop's frames
constexpr int kFadePictures = 64 * 3;   // 30 ms (2.1 refreshes) and a refresh wait per step

void Put(Picture& p, int x, int y, uint8_t v) { p[static_cast<std::size_t>(x + 320 * y)] = v; }

// A column-major working array drawn with its key, as a list of pixels.
void Blit(Picture& p, const uint8_t* image, int w, int h, uint8_t key, int x, int y) {
  for (int c = 1; c <= w; ++c) {
    for (int r = 1; r <= h; ++r) {
      const uint8_t v = image[(c - 1) * h + (r - 1)];
      if (v != key) Put(p, x + c - 1, y + r - 1, v);
    }
  }
}

void Row(Picture& p, int y, uint8_t v) {
  for (int x = 0; x < 320; ++x) Put(p, x, y, v);
}

// Page 2 right after the set-up: logo, the upper triple line, the nest over
// both, the lower triple line; the rest black.
Picture ExpectedComposition() {
  Picture p(64000, 0);
  Blit(p, assets::LogoImage, 251, 33, 15, 35, 60);
  Row(p, 53, 6);
  Row(p, 54, 5);
  Row(p, 55, 4);
  Blit(p, assets::NestImage, 77, 41, 103, 114, 34);
  Row(p, 98, 6);
  Row(p, 97, 5);
  Row(p, 96, 4);
  return p;
}

// Glyph row r (1..16) of credits line n across a 320-pixel page row.
std::array<uint8_t, 320> GlyphRow(int n, int r) {
  std::array<uint8_t, 320> row{};
  const uint8_t* text = assets::CreditsLine(n);
  for (int c = 0; c < 30; ++c) {
    const uint8_t bits = assets::SmallFont[16 * text[c] + r - 1];
    for (int b = 0; b < 8; ++b) {
      row[static_cast<std::size_t>(25 + 9 * c + b)] = (bits & (0x80 >> b)) ? static_cast<uint8_t>(17 + r) : 0;
    }
  }
  return row;
}

// Row 199 of page 2 after frame k (k = 0: before the first frame). Lines 1
// to 51 take 17 frames each, the 17th printing nothing; line 52 prints on
// the 16 frames after them and nothing more.
std::vector<std::array<uint8_t, 320>> BottomRows() {
  std::vector<std::array<uint8_t, 320>> rows(kFrames + 1);
  for (int k = 1; k <= kFrames; ++k) {
    const int line = k <= 51 * 17 ? (k - 1) / 17 + 1 : 52;
    const int glyph_row = k <= 51 * 17 ? (k - 1) % 17 + 1 : k - 51 * 17;
    rows[static_cast<std::size_t>(k)] = glyph_row <= 16 ? GlyphRow(line, glyph_row) : rows[static_cast<std::size_t>(k - 1)];
  }
  return rows;
}

// Runs the scene alone on a fresh screen; picture 1 is the set-up's clear,
// picture k + 1 is taken in frame k's refresh wait.
struct SceneRun {
  bool key = false;
  int64_t pictures = 0;
};
SceneRun RunEndScroller(platform::headless::Config config) {
  harness::FreshScreen(std::move(config));
  SceneRun run;
  run.key = sequencer::EndScroller();
  run.pictures = platform::headless::PicturesTaken();
  return run;
}

TEST(EndScroller, SetsUpTheCompositionAndTheBarColours) {
  harness::FreshScreen();
  std::array<uint8_t, screen::kPaletteBytes> before{};
  screen::GetPalette(before.data());
  sequencer::SetUpEndScroller();

  EXPECT_EQ(harness::Copy(screen::Page(2)), ExpectedComposition());
  EXPECT_EQ(harness::Copy(screen::Page(1)), Picture(64000, 0));
  EXPECT_EQ(harness::Copy(screen::Page(0)), Picture(64000, 0));

  const uint8_t bars[16][3] = {{0, 63, 0},  {8, 63, 0},  {16, 63, 0}, {24, 63, 0}, {32, 63, 0}, {39, 63, 0},
                               {47, 63, 0}, {55, 63, 0}, {63, 55, 0}, {63, 47, 0}, {63, 39, 0}, {63, 32, 0},
                               {63, 24, 0}, {63, 16, 0}, {63, 8, 0},  {63, 0, 0}};
  std::array<uint8_t, screen::kPaletteBytes> after{};
  screen::GetPalette(after.data());
  for (int i = 0; i < 256; ++i) {
    const uint8_t* want = (i >= 55 && i <= 70) ? bars[i - 55] : &before[static_cast<std::size_t>(3 * i)];
    EXPECT_EQ(0, std::memcmp(&after[static_cast<std::size_t>(3 * i)], want, 3)) << "entry " << i;
  }
}

TEST(EndScroller, CreditsRiseOneGlyphRowPerFrame) {
  harness::FreshScreen();  // the working arrays and the font
  const auto bottom = BottomRows();
  const Picture composition = ExpectedComposition();
  int frames_seen = 0;
  int first_bad = 0;
  platform::headless::Config config;
  config.on_picture = [&](int64_t number, const uint8_t*, const uint8_t*) {
    const int k = static_cast<int>(number) - 1;
    if (k < 1 || k > kFrames) return;
    ++frames_seen;
    const uint8_t* page2 = screen::Page(2);
    // Row 199 - j shows what row 199 held j frames ago, for 100 frames.
    bool good = std::memcmp(page2, composition.data(), 32000) == 0;
    for (int j = 0; j <= 99 && good; ++j) {
      const auto& want = k - j >= 0 ? bottom[static_cast<std::size_t>(k - j)] : bottom[0];
      good = std::memcmp(page2 + 320 * (199 - j), want.data(), 320) == 0;
    }
    if (!good && first_bad == 0) first_bad = k;
  };
  const SceneRun run = RunEndScroller(std::move(config));

  EXPECT_FALSE(run.key);
  EXPECT_EQ(frames_seen, kFrames);
  EXPECT_EQ(first_bad, 0) << "page 2 differs first after frame " << first_bad;
  EXPECT_EQ(run.pictures, 1 + kFrames + kFadePictures);
  std::array<uint8_t, screen::kPaletteBytes> palette{};
  screen::GetPalette(palette.data());
  EXPECT_EQ(palette, (std::array<uint8_t, screen::kPaletteBytes>{}));
}

TEST(EndScroller, LineTimingAtItsEdges) {
  // Frames at the edges of the line timing, by hand: which glyph row of which line row 199
  // holds after the frame.
  struct Case {
    int frame;
    int line;
    int glyph_row;
  };
  const std::vector<Case> cases = {
      {1, 1, 1},     {16, 1, 16},  {17, 1, 16},  // the 17th frame prints nothing
      {18, 2, 1},    {34, 2, 16},  {35, 3, 1},   {579, 35, 1}, {594, 35, 16},
      {882, 52, 15}, {883, 52, 16},              // the last glyph row
      {884, 52, 16}, {1017, 52, 16},
  };
  std::vector<std::array<uint8_t, 320>> seen(kFrames + 1);
  platform::headless::Config config;
  config.on_picture = [&](int64_t number, const uint8_t*, const uint8_t*) {
    const int k = static_cast<int>(number) - 1;
    if (k >= 1 && k <= kFrames) std::memcpy(seen[static_cast<std::size_t>(k)].data(), screen::Page(2) + 320 * 199, 320);
  };
  RunEndScroller(std::move(config));
  for (const Case& c : cases) {
    EXPECT_EQ(seen[static_cast<std::size_t>(c.frame)], GlyphRow(c.line, c.glyph_row)) << "frame " << c.frame;
  }
  // Colours step with the glyph row, 18 on row 1 to 33 on row 16; the shade
  // blocks around the contact label (line 35) fill rows 1 and 16 too.
  auto has = [&](int frame, uint8_t colour) {
    for (uint8_t v : seen[static_cast<std::size_t>(frame)]) {
      if (v == colour) return true;
    }
    return false;
  };
  EXPECT_TRUE(has(579, 18));
  EXPECT_TRUE(has(586, 25));
  EXPECT_TRUE(has(594, 33));
  for (uint8_t v : seen[579]) EXPECT_TRUE(v == 0 || v == 18);
}

// The overlays for given channel levels, drawn on a black page 1, against
// the bars, hen and tuft placed by the rules.
TEST(EndScroller, BarsAndHenFollowTheChannelLevels) {
  struct Case {
    std::array<uint8_t, 4> levels;
    std::array<int, 4> top;  // highest bar row per channel
    int hen_y;
    int hen_frame;
  };
  const std::vector<Case> cases = {
      {{0, 0, 0, 0}, {50, 50, 50, 50}, 26, 1},      // silence: resting bars
      {{1, 3, 2, 63}, {50, 49, 49, 19}, 26, 1},     // level 1 is still one row; 3 stays at 26
      {{63, 63, 63, 63}, {19, 19, 19, 19}, 11, 2},  // full: rows 50..19, hen 15 up, wings raised
      {{20, 4, 7, 0}, {40, 48, 47, 50}, 25, 2},
      {{0, 59, 1, 10}, {50, 21, 50, 45}, 12, 2},
      {{9, 62, 64, 5}, {46, 19, 18, 48}, 11, 1},    // 64 is possible at full volume
  };
  for (const Case& c : cases) {
    harness::FreshScreen();
    screen::SetActivePage(1);
    std::memcpy(show::g_show.intro.StatusCopy, c.levels.data(), 4);
    sequencer::DrawLevelBarsAndHen();

    Picture want(64000, 0);
    for (int n = 1; n <= 4; ++n) {
      const int outer_left = 10 * n + 20;   // channel 1: 30..35
      const int outer_right = 294 - 10 * n;  // channel 1: 284..289
      for (int k = c.top[static_cast<std::size_t>(n - 1)]; k <= 50; ++k) {
        for (int dx = 0; dx <= 5; ++dx) {
          Put(want, outer_left + dx, k, static_cast<uint8_t>(55 + (50 - k) / 2));
          Put(want, outer_right + dx, k, static_cast<uint8_t>(55 + (50 - k) / 2));
        }
      }
    }
    Blit(want, assets::HenFrames + (c.hen_frame - 1) * 3180, 60, 53, 15, 122, c.hen_y);
    Blit(want, assets::TuftImage, 45, 21, 15, 132, 53);
    EXPECT_EQ(harness::Copy(screen::Page(1)), want)
        << "levels " << int(c.levels[0]) << " " << int(c.levels[1]) << " " << int(c.levels[2]) << " "
        << int(c.levels[3]);
  }
  // A full bar by the bar colour rule: green foot, two rows per step, red top at row 19.
  harness::FreshScreen();
  screen::SetActivePage(1);
  std::memset(show::g_show.intro.StatusCopy, 63, 4);
  sequencer::DrawLevelBarsAndHen();
  struct Spot {
    int x, y;
    uint8_t colour;
  };
  for (const Spot& s : std::vector<Spot>{{30, 51, 0}, {30, 50, 55}, {35, 49, 55}, {284, 48, 56}, {289, 21, 69},
                                         {60, 20, 70}, {259, 19, 70}, {65, 18, 0}, {36, 30, 0}, {29, 30, 0}}) {
    EXPECT_EQ(screen::GetPixel(s.x, s.y), s.colour) << s.x << "," << s.y;
  }
}

TEST(EndScroller, NestTuftAndHenShowTheirRedsInBarColours) {
  // The pictures use 67, 68 and 70, which this scene turns into bar colours.
  harness::FreshScreen();
  for (uint8_t index : {67, 68, 70}) {
    int count = 0;
    for (uint8_t v : assets::NestImage) count += v == index;
    for (uint8_t v : assets::TuftImage) count += v == index;
    for (uint8_t v : assets::HenFrames) count += v == index;
    EXPECT_GT(count, 0) << "index " << int(index);
  }
  std::array<uint8_t, screen::kPaletteBytes> shown{};
  Picture screen_then;
  platform::headless::Config config;
  config.key_at = 40;
  config.on_picture = [&](int64_t number, const uint8_t* screen, const uint8_t* palette) {
    if (number == 40) {
      std::memcpy(shown.data(), palette, screen::kPaletteBytes);
      screen_then = harness::Copy(screen);
    }
  };
  RunEndScroller(std::move(config));
  const uint8_t want[3][3] = {{63, 24, 0}, {63, 16, 0}, {63, 0, 0}};
  int i = 0;
  for (int index : {67, 68, 70}) {
    EXPECT_EQ(0, std::memcmp(&shown[static_cast<std::size_t>(3 * index)], want[i++], 3)) << "entry " << index;
    int on_screen = 0;
    for (int y = 11; y < 96; ++y) {
      for (int x = 114; x < 191; ++x) on_screen += screen_then[static_cast<std::size_t>(x + 320 * y)] == index;
    }
    EXPECT_GT(on_screen, 0) << "index " << index << " in the nest, tuft or hen";
  }
}

TEST(EndScroller, KeyEndsTheSceneAfterTheFrameIsShownButNotDuringTheFade) {
  struct Case {
    int64_t key_at;
    bool fires;
    int64_t pictures;  // taken by the scene
  };
  const std::vector<Case> cases = {
      {0, true, 2},                                       // waiting already: after frame 1
      {1, true, 2},                                       // arrives after the clear
      {500, true, 500},                                   // seen by frame 499's check
      {kFrames + 1, true, kFrames + 1},                   // frame 1017's own check
      {kFrames + 2, false, 1 + kFrames + kFadePictures},  // during the fade: not acted on
  };
  for (const Case& c : cases) {
    platform::headless::Config config;
    config.key_at = c.key_at;
    const SceneRun run = RunEndScroller(std::move(config));
    EXPECT_EQ(run.key, c.fires) << "key at " << c.key_at;
    EXPECT_EQ(run.pictures, c.pictures) << "key at " << c.key_at;
    if (c.fires) {
      // The frame stays on the screen as composed, bars and hen included.
      EXPECT_EQ(harness::Copy(screen::Page(0)), harness::Copy(screen::Page(1))) << "key at " << c.key_at;
      uint8_t r = 0, g = 0, b = 0;
      screen::GetRGB(70, r, g, b);
      EXPECT_EQ(r, 63) << "no fade after a key";
    }
  }
}

}  // namespace
