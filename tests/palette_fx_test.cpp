// The fade to black and the palette rotation.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "platform/headless/headless.h"
#include "screen/palette_fx.h"
#include "screen/screen.h"
#include "show/context.h"
#include "support/harness.h"

namespace {

using Table = std::array<uint8_t, screen::kPaletteBytes>;

// A palette whose entries are all different: entry i is (i / 4, i % 64, 63 - i % 64).
Table Distinct() {
  Table t{};
  for (int i = 0; i < 256; ++i) {
    t[3 * i] = static_cast<uint8_t>(i / 4);
    t[3 * i + 1] = static_cast<uint8_t>(i % 64);
    t[3 * i + 2] = static_cast<uint8_t>(63 - i % 64);
  }
  return t;
}

Table Live() {
  Table t{};
  screen::GetPalette(t.data());
  return t;
}

// Pictures with their live palette, recorded during a test.
struct Recorder {
  std::vector<Table> palettes;  // palettes[n - 1] is the palette of picture n
  platform::headless::Config Config() {
    platform::headless::Config c;
    c.on_picture = [this](int64_t, const uint8_t*, const uint8_t* palette) {
      Table t;
      std::memcpy(t.data(), palette, screen::kPaletteBytes);
      palettes.push_back(t);
    };
    return c;
  }
};

TEST(FadeToBlack, LowersEveryComponentOneLevelPerStepForSixtyFourSteps) {
  Recorder rec;
  harness::FreshScreen(rec.Config());
  const Table start = Distinct();  // components 0..63, some at full
  screen::SetPalette(start.data());
  screen::Page(0)[1234] = 99;

  screen::FadeToBlack();

  // Each step waits 30 ms (2.1 refreshes) and then for the next refresh:
  // three refreshes a step, the step's palette loaded right after the third.
  ASSERT_EQ(platform::headless::PicturesTaken(), 64 * 3);
  EXPECT_EQ(platform::headless::Now(), 64 * 3 * platform::headless::kUnitsPerRefresh);
  for (int n = 1; n <= 64 * 3; ++n) {
    const int steps_loaded = (n - 1) / 3;
    for (int k = 0; k < screen::kPaletteBytes; ++k) {
      ASSERT_EQ(rec.palettes[n - 1][k], std::max(0, start[k] - steps_loaded)) << "picture " << n << " byte " << k;
    }
  }
  EXPECT_EQ(Live(), Table{});
  EXPECT_EQ(screen::Page(0)[1234], 99);  // pages are not touched
}

TEST(FadeToBlack, TakesTheFullTimeWhateverThePalette) {
  struct Case {
    uint8_t brightest;
    int black_from_step;
  };
  for (const Case c : {Case{20, 20}, Case{0, 0}, Case{1, 1}}) {
    Recorder rec;
    harness::FreshScreen(rec.Config());
    Table start{};
    start[3 * 9 + 2] = c.brightest;
    start[3 * 200] = c.brightest > 0 ? c.brightest - 1 : 0;
    screen::SetPalette(start.data());
    screen::FadeToBlack();
    EXPECT_EQ(platform::headless::PicturesTaken(), 192) << int(c.brightest);
    // The palette of step s is first pictured at picture 3s + 1.
    for (int s = 0; s < 64; ++s) {
      const bool black = rec.palettes[3 * s] == Table{};
      EXPECT_EQ(black, s >= c.black_from_step) << "brightest " << int(c.brightest) << " step " << s;
    }
  }
}

class CyclePaletteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    harness::FreshScreen();
    screen::SetPalette(saved_.data());
  }
  const Table saved_ = Distinct();
};

TEST_F(CyclePaletteTest, MovesTheSavedColoursUpOneEntryPerCallWithEntryZeroBlack) {
  show::g_show.palette_cycle.CyclePos = 0;
  screen::SavePalette();
  EXPECT_EQ(show::g_show.palette_cycle.CyclePos, 1);  // 257 entries: one round and one more
  show::g_show.palette_cycle.CyclePos = 0;
  for (int call = 1; call <= 300; ++call) {
    screen::CyclePalette();
    EXPECT_EQ(show::g_show.palette_cycle.CyclePos, call % 256);
    if (call != 1 && call != 2 && call != 3 && call != 200 && call != 256 && call != 257) continue;
    // After call n the colour saved from entry e stands at e + n - 1.
    const Table live = Live();
    for (int i = 0; i < 256; ++i) {
      const int from = ((i - (call - 1)) % 256 + 256) % 256;
      for (int c = 0; c < 3; ++c) {
        const int want = i == 0 ? 0 : saved_[3 * from + c];
        ASSERT_EQ(live[3 * i + c], want) << "call " << call << " entry " << i;
      }
    }
  }
}

TEST_F(CyclePaletteTest, SavingAgainStartsOneEntryLater) {
  show::g_show.palette_cycle.CyclePos = 0;
  screen::SavePalette();
  screen::SavePalette();  // from entry 1: entries 1..255, 0, then 1 again
  EXPECT_EQ(show::g_show.palette_cycle.CyclePos, 2);
  show::g_show.palette_cycle.CyclePos = 0;
  screen::CyclePalette();
  const Table live = Live();
  for (int i = 1; i < 256; ++i) {
    for (int c = 0; c < 3; ++c) ASSERT_EQ(live[3 * i + c], saved_[3 * ((i + 1) % 256) + c]) << "entry " << i;
  }
  for (int c = 0; c < 3; ++c) EXPECT_EQ(live[c], 0);
}

TEST_F(CyclePaletteTest, RotationFromAnyStartKeepsEntryZeroBlack) {
  show::g_show.palette_cycle.CyclePos = 77;
  screen::SavePalette();
  EXPECT_EQ(show::g_show.palette_cycle.CyclePos, 78);
  show::g_show.palette_cycle.CyclePos = 77;
  screen::CyclePalette();
  // Written back where it was read: only entry 0 changes.
  Table want = saved_;
  want[0] = want[1] = want[2] = 0;
  EXPECT_EQ(Live(), want);
}

}  // namespace
