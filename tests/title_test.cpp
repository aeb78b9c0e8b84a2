// The title scene: the palette morph, the star field over the opening
// picture, the fade, the three lines of big letters and the floor pre-roll.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "assets/text.h"
#include "effects/floor.h"
#include "platform/headless/headless.h"
#include "screen/screen.h"
#include "sequencer/sequencer.h"
#include "show/context.h"
#include "support/harness.h"

namespace {

using Rgb = std::array<int, 3>;
using Table = std::array<uint8_t, screen::kPaletteBytes>;

Rgb Entry(const uint8_t* table, int i) { return {table[3 * i], table[3 * i + 1], table[3 * i + 2]}; }

// Picture numbers on a fresh screen (clock 0): the 1000 ms wait passes 70
// refreshes; morph step s (1..61) is loaded right after picture 70 + 4s; the
// star field's frame F is first seen in picture 314 + F + 1; each of the 64
// fade steps takes three refreshes; then the clearing and the text each wait
// for one.
constexpr int64_t kMorphEnd = 70 + 4 * 61;              // 314
constexpr int64_t kStarfieldEnd = kMorphEnd + 1300;     // 1614
constexpr int64_t kSceneEnd = kStarfieldEnd + 64 * 3 + 2;  // 1808

// The part of the background page that stands for the opening picture.
bool InPicture(int x, int y) { return x >= 20 && x <= 299 && y >= 20 && y <= 60; }

struct SceneRun {
  bool fired = false;
  int64_t pictures = 0;
  std::vector<Table> palettes;  // palettes[n - 1]: live palette of picture n
  harness::Picture screen, work, background;
  Table before{}, base_after{}, target{}, work_palette{}, live_after{};
  std::vector<harness::Picture> after;  // the pictures taken after the scene
  int stars_seen = 0;
  int misplaced = 0;  // star field pixels that are neither picture, star colour nor word
};

// Runs the scene on a fresh screen whose three pages hold a stand-in for the
// opening picture; `prepare` may change the palette before it starts.
SceneRun RunTitle(int64_t key_at, void (*prepare)() = nullptr, void (*then)() = nullptr) {
  // Shared with the picture hook, which stays installed until the next run.
  const auto shared = std::make_shared<SceneRun>();
  SceneRun& run = *shared;
  platform::headless::Config config;
  config.seed = 3;
  config.key_at = key_at;
  config.on_picture = [shared, &run = *shared](int64_t n, const uint8_t* screen, const uint8_t* palette) {
    Table t;
    std::memcpy(t.data(), palette, screen::kPaletteBytes);
    run.palettes.push_back(t);
    if (run.pictures > 0) run.after.push_back(harness::Copy(screen));
    if (n <= kMorphEnd || n > kStarfieldEnd) return;
    for (int k = 0; k < 64000; ++k) {
      const int x = k % 320, y = k / 320;
      const uint8_t v = screen[k];
      if (InPicture(x, y)) {
        run.misplaced += v != 5 + x % 3;
      } else if (v != 0 && !(y >= 140 && y <= 158)) {
        if (v >= 103 && v <= 119) ++run.stars_seen;
        else ++run.misplaced;
      }
    }
  };
  harness::FreshScreen(config);
  platform::SeedRandom();
  for (int page = 0; page <= 2; ++page) {
    for (int y = 20; y <= 60; ++y) {
      for (int x = 20; x <= 299; ++x) screen::Page(page)[x + 320 * y] = static_cast<uint8_t>(5 + x % 3);
    }
  }
  if (prepare) {
    prepare();
    screen::SetPalette(show::g_show.BasePalette);
  }
  std::memcpy(run.before.data(), show::g_show.BasePalette, screen::kPaletteBytes);

  run.fired = sequencer::TitleAndFloorScene();

  run.pictures = platform::headless::PicturesTaken();
  run.screen = harness::Copy(screen::Page(0));
  run.work = harness::Copy(screen::Page(1));
  run.background = harness::Copy(screen::Page(2));
  std::memcpy(run.base_after.data(), show::g_show.BasePalette, screen::kPaletteBytes);
  std::memcpy(run.target.data(), show::g_show.intro.MorphTarget, screen::kPaletteBytes);
  std::memcpy(run.work_palette.data(), show::g_show.intro.WorkPalette, screen::kPaletteBytes);
  screen::GetPalette(run.live_after.data());
  if (then) then();
  return run;
}

// The three lines on a black page, the third one's first letter two cells in.
harness::Picture ExpectedText() {
  screen::SetActivePage(1);
  std::memset(screen::Page(1), 0, 64000);
  assets::DrawBigText(50, 50, "PREPARE FOR", 0);
  assets::DrawBigText(50, 80, "UNFORGETABLE", 0);
  assets::DrawBigText(50 + 36, 110, "EXPERIENCE", 0);
  return harness::Copy(screen::Page(1));
}

// Page 2 after 200 floor steps from a black page at the program-start phase and base.
harness::Picture ExpectedFloor() {
  show::g_show.floor = {};
  std::memset(screen::Page(2), 0, 64000);
  for (int i = 0; i < 200; ++i) effects::ScrollingFloorStep();
  return harness::Copy(screen::Page(2));
}

TEST(TitleScene, MorphOfTheStoredPalette) {
  const SceneRun run = RunTitle(-1);
  EXPECT_EQ(std::memcmp(show::g_show.intro.PreMorphPalette, run.before.data(), screen::kPaletteBytes), 0);

  int kept = 0, above = 0;
  std::set<Rgb> short_of_target;
  for (int i = 0; i < 256; ++i) {
    const Rgb from = Entry(run.before.data(), i), to = Entry(run.target.data(), i);
    const Rgb end = Entry(run.base_after.data(), i), shown = Entry(run.work_palette.data(), i);
    kept += from == to;
    if (*std::max_element(to.begin(), to.end()) > 63) {
      ++above;
      // It wraps on the display and ends nearly black.
      for (int c = 0; c < 3; ++c) EXPECT_LE(shown[c], 11) << "entry " << i;
    }
    if (end != to) {
      short_of_target.insert(from);
      EXPECT_EQ(end[1], 64) << "entry " << i;
      EXPECT_EQ(shown[1], 0) << "entry " << i;
    }
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(shown[c], end[c] & 63) << "entry " << i;
      EXPECT_LE(std::abs(end[c] - from[c]), 61) << "entry " << i;
    }
  }
  EXPECT_EQ(kept, 41);
  EXPECT_EQ(above, 17);
  EXPECT_EQ(short_of_target, (std::set<Rgb>{{51, 3, 63}, {63, 3, 63}, {63, 3, 51}}));
  // The star field's colours stay for the text.
  EXPECT_EQ(run.live_after, run.work_palette);
}

// Worked examples of the morph, placed in entries 1 to 10 of the stored palette.
struct Example {
  Rgb from, to;
};
const Example kExamples[] = {
    {{63, 15, 15}, {51, 51, 51}}, {{39, 63, 27}, {45, 45, 45}}, {{63, 0, 0}, {43, 42, 43}},
    {{24, 20, 24}, {24, 20, 24}}, {{8, 8, 8}, {8, 8, 8}},       {{30, 20, 30}, {30, 20, 30}},
    {{63, 51, 51}, {69, 69, 69}}, {{0, 63, 0}, {12, 10, 12}},   {{63, 3, 63}, {75, 75, 75}},
    {{51, 3, 63}, {69, 69, 69}},
};

void PlaceExamples() {
  for (int e = 0; e < 10; ++e) {
    for (int c = 0; c < 3; ++c) show::g_show.BasePalette[3 * (e + 1) + c] = static_cast<uint8_t>(kExamples[e].from[c]);
  }
}

TEST(TitleScene, MorphStepsOfTheWorkedExamples) {
  const SceneRun run = RunTitle(-1, PlaceExamples);
  ASSERT_EQ(run.pictures, kSceneEnd);
  for (int e = 0; e < 10; ++e) {
    const Example& x = kExamples[e];
    EXPECT_EQ(Entry(run.target.data(), e + 1), x.to) << "example " << e;
    // One unit a step towards the target, as far as 61 steps go; the display
    // holds the low 6 bits. Step s is shown from picture 70 + 4s + 1.
    for (int s = 0; s <= 61; ++s) {
      Rgb want;
      for (int c = 0; c < 3; ++c) {
        const int d = x.to[c] - x.from[c];
        want[c] = (x.from[c] + (d > 0 ? 1 : -1) * std::min(s, std::abs(d))) & 63;
      }
      const int64_t first = s == 0 ? 1 : 70 + 4 * s + 1;
      for (int64_t n = first; n < first + 4; ++n) {
        ASSERT_EQ(Entry(run.palettes[n - 1].data(), e + 1), want) << "example " << e << " step " << s << " picture " << n;
      }
    }
  }
  // Milestones of two of them, worked out by hand.
  struct Milestone {
    int example, step;
    Rgb shown;
  };
  for (const Milestone m : {Milestone{6, 1, {0, 52, 52}}, Milestone{6, 6, {5, 57, 57}}, Milestone{6, 12, {5, 63, 63}},
                            Milestone{6, 13, {5, 0, 0}}, Milestone{6, 18, {5, 5, 5}}, Milestone{6, 61, {5, 5, 5}},
                            Milestone{7, 52, {12, 11, 12}}, Milestone{7, 53, {12, 10, 12}},
                            Milestone{8, 61, {11, 0, 11}}, Milestone{9, 61, {5, 0, 5}}}) {
    EXPECT_EQ(Entry(run.palettes[70 + 4 * m.step].data(), m.example + 1), m.shown)
        << "example " << m.example << " step " << m.step;
  }
}

TEST(TitleScene, RunsItsFramesAndLeavesTextAndRolledFloor) {
  const SceneRun run = RunTitle(-1);
  EXPECT_FALSE(run.fired);
  EXPECT_EQ(run.pictures, kSceneEnd);
  // The star field passes behind the picture and the words.
  EXPECT_EQ(run.misplaced, 0);
  EXPECT_GT(run.stars_seen, 1300 * 50);
  // The fade starts from the star field's palette: three pictures a step.
  for (int k = 0; k <= 64; ++k) {
    const Table& shown = run.palettes[kStarfieldEnd + 3 * k];
    for (int b = 0; b < screen::kPaletteBytes; ++b) {
      ASSERT_EQ(shown[b], std::max(0, run.work_palette[b] - k)) << "fade step " << k << " byte " << b;
    }
  }
  EXPECT_EQ(run.palettes[kSceneEnd - 1], Table{});
  EXPECT_EQ(run.live_after, run.work_palette);
  EXPECT_EQ(screen::ActivePageIndex(), 1);

  const harness::Picture text = ExpectedText();
  EXPECT_EQ(run.screen, text);
  EXPECT_EQ(run.work, text);
  EXPECT_EQ(run.background, ExpectedFloor());
}

TEST(TitleScene, KeyChecksStandInTheMorphAndAfterThePreRoll) {
  struct Case {
    int64_t key_at;
    int64_t pictures;
    bool fired;
  };
  const std::vector<Case> cases = {
      {0, 74, true},                 // the wait and the first morph step still happen
      {74, 74, true},                // arrives as step 1's check runs
      {75, 78, true},                // during step 2
      {100, 102, true},
      {kMorphEnd, kMorphEnd, true},  // the last morph step's check
      // In the star field: it ends at once; fade, text and pre-roll follow.
      {kMorphEnd + 1, kMorphEnd + 1 + 194, true},
      {kMorphEnd + 500, kMorphEnd + 500 + 194, true},
      {kStarfieldEnd, kSceneEnd, true},
      {kStarfieldEnd + 50, kSceneEnd, true},  // during the fade
      {kSceneEnd, kSceneEnd, true},
      {kSceneEnd + 1, kSceneEnd, false},
  };
  for (const Case& c : cases) {
    const SceneRun run = RunTitle(c.key_at);
    EXPECT_EQ(run.fired, c.fired) << "key at " << c.key_at;
    EXPECT_EQ(run.pictures, c.pictures) << "key at " << c.key_at;
    if (c.key_at == 0) {
      // One morph step: every component moved by at most one.
      int moved = 0;
      for (int b = 0; b < screen::kPaletteBytes; ++b) {
        EXPECT_LE(std::abs(run.base_after[b] - run.before[b]), 1);
        moved += run.base_after[b] != run.before[b];
        EXPECT_EQ(run.live_after[b], run.base_after[b] & 63);
      }
      EXPECT_GE(moved, 215);
    }
    if (c.key_at > kMorphEnd) {
      EXPECT_EQ(run.screen, ExpectedText()) << "key at " << c.key_at;
      EXPECT_EQ(run.background, ExpectedFloor()) << "key at " << c.key_at;
    }
  }
}

TEST(TitleScene, KeyInTheStarFieldLeadsToSwitchOffOverTheText) {
  // As the timeline does after a fired check.
  const SceneRun run = RunTitle(kMorphEnd + 700, nullptr, [] { sequencer::SwitchOff(); });
  ASSERT_TRUE(run.fired);
  EXPECT_EQ(run.pictures, kMorphEnd + 700 + 194);
  ASSERT_EQ(run.after.size(), 259u);
  // The text is on the screen when the closing effect begins; its first
  // frame adds the black edge rows and the white rows inside them.
  const harness::Picture text = ExpectedText();
  EXPECT_EQ(run.after[0], text);
  harness::Picture first = text;
  for (int x = 0; x < 320; ++x) {
    first[x] = first[x + 320 * 199] = 0;
    first[x + 320] = first[x + 320 * 198] = 255;
  }
  EXPECT_EQ(run.after[1], first);
}

}  // namespace
