// The page scrolls, the rising floor and its glow, and the title star field.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "assets/text.h"
#include "effects/floor.h"
#include "effects/scrolls.h"
#include "effects/starfield.h"
#include "platform/backend.h"
#include "platform/headless/headless.h"
#include "screen/screen.h"
#include "show/context.h"
#include "support/harness.h"

namespace {

// Row r of page p as 320 bytes.
std::vector<uint8_t> Row(int page, int r) {
  // A page is 200 rows of 320 bytes without gaps. The result is a copy, so a row saved before an
  // effect runs keeps its old contents.
  const uint8_t* p = screen::Page(page) + 320 * r;
  return {p, p + 320};
}

// Every row of the page different from every other: (7r + x) mod 251, plus a tag.
void FillRows(int page, uint8_t tag) {
  // The multiples 7r stay distinct modulo 251 for all 200 rows because 251 is prime. The tag is
  // the smallest value in a row, since 320 columns run through every remainder; rows filled with
  // different tags therefore differ too. With the tags used here, 0 to 3, the sum stays within a
  // byte.
  for (int r = 0; r < 200; ++r) {
    for (int x = 0; x < 320; ++x) screen::Page(page)[x + 320 * r] = static_cast<uint8_t>((7 * r + x) % 251 + tag);
  }
}

// ---------------------------------------------------------------- scrolls

class ScrollTest : public ::testing::Test {
 protected:
  // Pages 1 and 2 get different tags, so a row taken from the wrong page shows up. The screen is a
  // flat 250, which no filled row equals, so an untouched row can be told from a copied one.
  void SetUp() override {
    harness::FreshScreen();
    FillRows(1, 1);
    FillRows(2, 3);
    std::memset(screen::Page(0), 250, 64000);
    work_ = harness::Copy(screen::Page(1));
    background_ = harness::Copy(screen::Page(2));
  }
  // Screen row r shows page 1 row `source`, or is untouched when source < 0.
  template <typename SourceOf>
  void ExpectScreen(SourceOf source_of, const std::string& what) {
    // The expected rows come from the saved copy, not from page 1 as it is now; otherwise a scroll
    // that damaged page 1 could still match it.
    for (int r = 0; r < 200; ++r) {
      const int source = source_of(r);
      const std::vector<uint8_t> want =
          source < 0 ? std::vector<uint8_t>(320, 250)
                     : std::vector<uint8_t>(work_.begin() + 320 * source, work_.begin() + 320 * source + 320);
      ASSERT_EQ(Row(0, r), want) << what << ", screen row " << r;
    }
    // The view scrolls write to the screen and must leave both other pages as they were.
    EXPECT_EQ(harness::Copy(screen::Page(1)), work_) << what;
    EXPECT_EQ(harness::Copy(screen::Page(2)), background_) << what;
  }
  // Pages 1 and 2 as SetUp filled them.
  harness::Picture work_, background_;
};

// For n = 57, up shows page rows 57 to 199 on screen rows 0 to 142 and leaves 143 to 199 alone;
// down shows page rows 0 to 142 on screen rows 57 to 199. A shift of 0 copies the whole page and
// 200 copies nothing.
TEST_F(ScrollTest, ViewScrollsCopyShiftedRowsToTheScreen) {
  for (int n : {0, 1, 57, 199, 200}) {
    std::memset(screen::Page(0), 250, 64000);
    effects::ScrollViewUp(n);
    ExpectScreen([n](int r) { return r <= 199 - n ? r + n : -1; }, "up " + std::to_string(n));
    // Without this reset, rows copied by the upward scroll would be taken for rows that the
    // downward one should have left alone.
    std::memset(screen::Page(0), 250, 64000);
    effects::ScrollViewDown(n);
    ExpectScreen([n](int r) { return r >= n ? r - n : -1; }, "down " + std::to_string(n));
  }
}

TEST_F(ScrollTest, AShiftOutsideTheScreenCopiesNothingPastThePages) {
  // Out of range, a shift is held at the nearest end: nothing copied for
  // more than 200, a whole page for less than 0.
  std::memset(screen::Page(0), 250, 64000);
  // One check serves both calls, as neither may touch the screen.
  effects::ScrollViewUp(260);
  effects::ScrollViewDown(201);
  ExpectScreen([](int) { return -1; }, "shifts past 200");
  effects::ScrollViewUp(-3);
  ExpectScreen([](int r) { return r; }, "up by a negative shift");
  // The screen already shows the whole page from the call before, so it is wiped to make the next
  // copy prove itself.
  std::memset(screen::Page(0), 250, 64000);
  effects::ScrollViewDown(-40);
  ExpectScreen([](int r) { return r; }, "down by a negative shift");
}

// The two copies meet without a gap. For t = 173, up fills screen rows 0 to 26 with page rows 173
// to 199, and down by 27 fills rows 27 to 199 with page rows 0 to 172. The modulo describes both
// parts at once, for instance (27 + 173) % 200 = 0.
TEST_F(ScrollTest, UpThenDownRotatesTheWorkPage) {
  for (int t : {0, 1, 100, 173, 200}) {
    std::memset(screen::Page(0), 250, 64000);
    effects::ScrollViewUp(t);
    effects::ScrollViewDown(200 - t);
    ExpectScreen([t](int r) { return (r + t) % 200; }, "rotation " + std::to_string(t));
  }
}

// These scrolls work within page 2 alone. ScrollPageUp moves everything up two rows;
// ScrollLowerHalf moves rows 101 to 199 up by one and leaves rows 0 to 99 alone. Nothing new comes
// in at the bottom, so the last two rows, or the last one, end up doubled.
TEST_F(ScrollTest, BackgroundScrollsMoveRowsInPlace) {
  const harness::Picture old = background_;
  auto old_row = [&old](int r) { return std::vector<uint8_t>(old.begin() + 320 * r, old.begin() + 320 * r + 320); };

  effects::ScrollPageUp();
  for (int r = 0; r <= 197; ++r) ASSERT_EQ(Row(2, r), old_row(r + 2)) << "page up, row " << r;
  EXPECT_EQ(Row(2, 198), old_row(198));
  EXPECT_EQ(Row(2, 199), old_row(199));
  // The floor relies on this doubling: ramps painted on row 199 appear on row 197 after the move,
  // and stay on 199 as well.
  EXPECT_EQ(Row(2, 197), Row(2, 199));
  EXPECT_EQ(Row(2, 196), Row(2, 198));

  // The second scroll starts from the original picture again, so old_row serves for both halves of
  // the test.
  std::memcpy(screen::Page(2), old.data(), 64000);
  effects::ScrollLowerHalf();
  for (int r = 0; r <= 99; ++r) ASSERT_EQ(Row(2, r), old_row(r)) << "lower half, row " << r;
  for (int r = 100; r <= 198; ++r) ASSERT_EQ(Row(2, r), old_row(r + 1)) << "lower half, row " << r;
  EXPECT_EQ(Row(2, 199), old_row(199));
  EXPECT_EQ(Row(2, 198), Row(2, 199));

  EXPECT_EQ(harness::Copy(screen::Page(0)), harness::Picture(64000, 250));
  EXPECT_EQ(harness::Copy(screen::Page(1)), work_);
}

// ---------------------------------------------------------------- floor

// The sway for phases 0..40: rounded 20 sin(phase pi / 20).
constexpr int kSway[41] = {0,  3,  6,  9,  12,  14,  16,  18,  19,  20,  20,  20,  19,  18,
                           16, 14, 12, 9,  6,   3,   0,   -3,  -6,  -9,  -12, -14, -16, -18,
                           -19, -20, -20, -20, -19, -18, -16, -14, -12, -9, -6, -3, 0};

// The ramp row a floor step paints for sway s: ramps at s, s + 25, ... up to
// 320, each followed by its mirror at 320 - x, later ones drawn over earlier.
std::vector<uint8_t> RampRow(int s, int base) {
  // With s = 0 and base 100, columns 0 to 10 become 100 to 110 and the mirror at 320 is off the
  // page. Mirroring moves a ramp's start but not its direction: colours rise to the right in both.
  // Where ramps overlap the later one counts: column 150 gets 100 from the ramp at 150, then 105
  // from the mirror at 145.
  std::vector<uint8_t> row(320, 0);
  auto ramp = [&](int x) {
    for (int k = 0; k <= 10; ++k) {
      // The sway goes down to -20, so a ramp can start left of the page, and mirrors can run past
      // its right edge. Each pixel is clipped by itself.
      if (x + k >= 0 && x + k < 320) row[x + k] = static_cast<uint8_t>(base + k);
    }
  };
  // The end value 320 is included for its mirror at column 0. Sway 20 gets there: 20 + 12 * 25 =
  // 320.
  for (int x = s; x <= 320; x += 25) {
    ramp(x);
    ramp(320 - x);
  }
  return row;
}

// FreshScreen must also leave the floor's phase and base at 0, as the pre-roll test starts from
// those values without setting them.
class FloorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    harness::FreshScreen();
    screen::SetActivePage(0);
  }
};

TEST_F(FloorTest, BottomStripIsAClippedRampOnTheGivenPage) {
  struct Case {
    int x;
    int base;
    std::map<int, int> pixels;  // column -> colour on row 199
  };
  // At x = -5 with base 40 the first five colours fall off the left edge, so column 0 shows 45. At
  // x = 315 five columns remain. The last two strips lie wholly outside and draw nothing.
  const std::vector<Case> cases = {
      {100, 1, {{100, 1}, {101, 2}, {105, 6}, {110, 11}}},
      {-5, 40, {{0, 45}, {1, 46}, {5, 50}}},
      {315, 40, {{315, 40}, {319, 44}}},
      {-20, 7, {}},
      {340, 7, {}},
  };
  for (const Case& c : cases) {
    std::memset(screen::Page(2), 0, 64000);
    std::memset(screen::Page(1), 0, 64000);
    screen::SetActivePage(1);
    // Page 1 is active while the strip goes to page 2, which shows that the page argument decides
    // and that the active page is the same afterwards.
    effects::DrawBottomStrip(c.x, c.base, 2);
    EXPECT_EQ(screen::ActivePageIndex(), 1);
    int drawn = 0;
    for (int k = 0; k < 64000; ++k) drawn += screen::Page(2)[k] != 0;
    // The visible columns run from max(x, 0) to min(x + 10, 319). For x = -5 that is 0 to 5, six
    // pixels; for x = -20 the sum is -9, which the outer max turns into 0. Counting works because
    // no base used here makes a drawn pixel black.
    const int expected_count = std::max(0, std::min(c.x + 10, 319) - std::max(c.x, 0) + 1);
    EXPECT_EQ(drawn, expected_count) << "x " << c.x;
    for (auto [x, colour] : c.pixels) EXPECT_EQ(screen::Page(2)[x + 320 * 199], colour) << "x " << c.x << " col " << x;
    EXPECT_EQ(harness::Copy(screen::Page(1)), harness::Picture(64000, 0));
  }
}

// The outcome is that of painting row 199 and then scrolling page 2 up two rows: the ramps stand
// on 199 and 197, the old row 198 on 198 and 196, and each higher row holds what was two rows
// below it.
TEST_F(FloorTest, StepPaintsSwayingMirroredRampsAndMovesThePageUp) {
  for (int phase = 0; phase <= 40; ++phase) {
    FillRows(2, 0);
    const std::vector<uint8_t> row198 = Row(2, 198);
    const harness::Picture before = harness::Copy(screen::Page(2));
    std::memset(screen::Page(1), 0, 64000);
    show::g_show.floor.FloorPhase = static_cast<int16_t>(phase);
    show::g_show.floor.FloorBase = 100;
    // Colour 9 and page 0 differ from what a step leaves behind, colour 0 and page 1, so the
    // checks below show that the step sets both.
    screen::SetColor(9);
    screen::SetActivePage(0);

    effects::ScrollingFloorStep();

    SCOPED_TRACE("phase " + std::to_string(phase));
    const std::vector<uint8_t> ramps = RampRow(kSway[phase], 100);
    EXPECT_EQ(Row(2, 199), ramps);
    EXPECT_EQ(Row(2, 197), ramps);
    EXPECT_EQ(Row(2, 198), row198);
    EXPECT_EQ(Row(2, 196), row198);
    for (int r = 0; r <= 195; ++r) {
      ASSERT_TRUE(std::equal(before.begin() + 320 * (r + 2), before.begin() + 320 * (r + 3),
                             screen::Page(2) + 320 * r))
          << "row " << r;
    }
    // After 40 the phase goes back to 1, not 0. Both ends have sway 0, so returning to 0 would
    // hold the floor still for an extra step.
    EXPECT_EQ(show::g_show.floor.FloorPhase, phase == 40 ? 1 : phase + 1);
    EXPECT_EQ(screen::ActivePageIndex(), 1);
    EXPECT_EQ(screen::CurrentColor(), 0);
    EXPECT_EQ(harness::Copy(screen::Page(1)), harness::Picture(64000, 0));
  }
}

TEST_F(FloorTest, PreRollBuildsAlternatingRowsAroundTheUnchangedRow198) {
  // The title scene's use: 200 steps from a black page, base and phase 0.
  std::memset(screen::Page(2), 0, 64000);
  // A recognizable row 198, with colours 200 to 206, that no ramp of base 0 can produce. Each step
  // copies it to row 196, which puts it between the ramp rows.
  for (int x = 0; x < 320; ++x) screen::Page(2)[x + 320 * 198] = static_cast<uint8_t>(200 + x % 7);
  const std::vector<uint8_t> row198 = Row(2, 198);
  for (int step = 1; step <= 200; ++step) effects::ScrollingFloorStep();

  // Step k runs at phase 0 for k = 1, then 1, 2, ..., 40, 1, 2, ...
  auto phase_of_step = [](int k) { return k == 1 ? 0 : (k - 2) % 40 + 1; };
  EXPECT_EQ(Row(2, 199), RampRow(kSway[phase_of_step(200)], 0));
  // Each step lifts the older rows by two, so row 197 - 2j holds the ramps of step 200 - j. The
  // last pair, j = 98, is rows 1 and 0 with the ramps of step 102; those of earlier steps have
  // left the page.
  for (int j = 0; j <= 98; ++j) {
    ASSERT_EQ(Row(2, 197 - 2 * j), RampRow(kSway[phase_of_step(200 - j)], 0)) << "row " << 197 - 2 * j;
    ASSERT_EQ(Row(2, 196 - 2 * j), row198) << "row " << 196 - 2 * j;
  }
  EXPECT_EQ(Row(2, 198), row198);
  EXPECT_EQ(show::g_show.floor.FloorPhase, 40);
}

// Red 7 and green 9 must survive, as the pulse changes just the blue of entry 6. Entries 0 and 12
// lie directly outside the range 1 to 11 that it writes, so they guard its ends.
TEST_F(FloorTest, GlowPulsesEntrySixBetween39And61) {
  screen::SetRGB(6, 7, 9, 55);
  screen::SetRGB(0, 1, 2, 3);
  screen::SetRGB(12, 4, 5, 6);
  show::g_show.floor.GlowStep = -1;
  // Blue of entry 6 after call n: 54 down to 39 (call 16), 40 up to 61
  // (call 38), then down again; a cycle of 44 calls.
  auto blue_after = [](int n) {
    // Call 45 gives m = 1 and blue 54 again. That fits because call 44 ends at 61 - 6 = 55, the
    // value the test started from.
    const int m = (n - 1) % 44 + 1;
    if (m <= 16) return 55 - m;
    if (m <= 38) return 39 + (m - 16);
    return 61 - (m - 38);
  };
  for (int n = 1; n <= 100; ++n) {
    effects::PulseGlow();
    const int v = blue_after(n);
    uint8_t r, g, b;
    screen::GetRGB(6, r, g, b);
    ASSERT_EQ(b, v) << "call " << n;
    ASSERT_EQ(r, 7);
    ASSERT_EQ(g, 9);
    // A neighbour k entries away is pure blue, ten weaker per step and not below 0. At v = 39 the
    // five on each side are 29, 19, 9, 0 and 0.
    for (int k = 1; k <= 5; ++k) {
      for (int e : {6 - k, 6 + k}) {
        screen::GetRGB(static_cast<uint8_t>(e), r, g, b);
        ASSERT_EQ(r, 0);
        ASSERT_EQ(g, 0);
        ASSERT_EQ(b, std::max(0, v - 10 * k)) << "call " << n << " entry " << e;
      }
    }
  }
  uint8_t r, g, b;
  screen::GetRGB(0, r, g, b);
  EXPECT_EQ(std::make_tuple(r, g, b), std::make_tuple(1, 2, 3));
  screen::GetRGB(12, r, g, b);
  EXPECT_EQ(std::make_tuple(r, g, b), std::make_tuple(4, 5, 6));
}

// The direction turns in the same call that reaches 39 or 61, not in the next one: 40 going down
// gives 39 with step 1, while 41 gives 40 and keeps step -1.
TEST_F(FloorTest, GlowTurnsAtTheEdgesAndFloorsTheNeighbours) {
  struct Case {
    uint8_t blue;
    int16_t step;
    int v;
    int16_t step_after;
  };
  // The order matters at the end: the case from 46 must stay last, because the check after the
  // loop reads the colours that it leaves around 45.
  for (const Case c : {Case{40, -1, 39, 1}, Case{39, 1, 40, 1}, Case{41, -1, 40, -1}, Case{60, 1, 61, -1},
                       Case{61, -1, 60, -1}, Case{59, 1, 60, 1}, Case{46, -1, 45, -1}}) {
    screen::SetRGB(6, 0, 0, c.blue);
    show::g_show.floor.GlowStep = c.step;
    effects::PulseGlow();
    uint8_t r, g, b;
    screen::GetRGB(6, r, g, b);
    EXPECT_EQ(b, c.v) << int(c.blue);
    EXPECT_EQ(show::g_show.floor.GlowStep, c.step_after) << int(c.blue);
  }
  // From 45: 35, 25, 15, 5 and 0 on both sides.
  const int want[12] = {-1, 0, 5, 15, 25, 35, 45, 35, 25, 15, 5, 0};
  // The list is indexed by palette entry. Its first place is a filler, since entry 0 isn't part of
  // the glow.
  for (int e = 1; e <= 11; ++e) {
    uint8_t r, g, b;
    screen::GetRGB(static_cast<uint8_t>(e), r, g, b);
    EXPECT_EQ(b, want[e]) << "entry " << e;
  }
}

// ---------------------------------------------------------------- star field

// The star pixels by depth, in drawing order: drawn while z is below the limit.
struct Offset {
  int limit, dx, dy;
};
// The limits fall from row to row, so a star that comes nearer keeps its pixels and gains new
// ones. At depth 10 sixteen limits are greater, which with the centre makes 17 pixels; the limit
// 10 itself doesn't count, as the comparison is strict.
constexpr Offset kShape[] = {
    {178, 1, 0}, {160, 0, -1}, {142, -1, 0}, {128, 0, 1},  {114, 1, 1},  {100, -1, -1}, {86, 1, -1},
    {76, -1, 1}, {66, 2, 0},   {56, 0, -2},  {46, -2, 0},  {38, 0, 2},   {30, 2, 1},    {22, 1, -2},
    {18, -2, -1}, {14, -1, 2}, {10, 1, 2},   {8, 2, -1},   {6, -1, -2},  {4, -2, 1},
};

using Pixels = std::map<std::pair<int, int>, int>;  // (x, y) -> colour

// Index k is column k % 320 of row k / 320. Black pixels are left out, so comparing two maps also
// catches a pixel drawn where none was expected.
Pixels NonBlack(int page) {
  Pixels p;
  for (int k = 0; k < 64000; ++k) {
    if (screen::Page(page)[k] != 0) p[{k % 320, k / 320}] = screen::Page(page)[k];
  }
  return p;
}

// Parks all 200 stars so that a test can place one or two and see just those on page 1. A move
// takes 5 off the depth, so a parked star reaches 0 and is replaced without being drawn.
class StarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::headless::Config c;
    c.seed = 5;
    harness::FreshScreen(c);
    platform::SeedRandom();
    effects::StartStarfield();
    // Every star reaches the viewer in the next move and is replaced unseen.
    for (effects::Star& s : show::g_show.starfield.stars) s = {0, 0, 5};
  }
};

// A star appears at column 160 + x / z and row 100 + y / z. For x = -1000 and z = 62 the quotient
// -16.1 becomes -16, hence column 144; rounding down would give 143.
TEST_F(StarTest, ShapeAndColourFollowTheDepth) {
  struct Case {
    int z;  // depth after the move
    int x, y;
    int px, py;  // centre, division truncated towards zero
  };
  const std::vector<Case> cases = {
      {5, 0, 0, 160, 100},        {200, 0, 0, 160, 100},   {178, 800, 0, 164, 100}, {177, 0, 0, 160, 100},
      {999, 0, 0, 160, 100},      {62, -1000, 620, 144, 110}, {4, 0, 0, 160, 100},  {3, 40, -40, 173, 87},
      {300, -1000, -1000, 157, 97}, {100, 15800, 9700, 318, 197}, {1, 0, 0, 160, 100},
      {10, 1590, -990, 319, 1},  // pixels past the page edges are dropped
  };
  for (const Case& c : cases) {
    std::memset(screen::Page(1), 0, 64000);
    // The move subtracts 5 before it draws, so the star starts that much deeper than the depth
    // under test.
    show::g_show.starfield.stars[0] = {c.x, c.y, c.z + 5};
    effects::MoveStars();
    // Nearer stars are brighter: depth 999 gives 103 and depth 5 gives 103 + 995 / 62 = 119, in
    // whole numbers.
    const int colour = 103 + (1000 - c.z) / 62;
    Pixels want;
    auto put = [&](int x, int y) {
      if (x >= 0 && x < 320 && y >= 0 && y < 200) want[{x, y}] = colour;
    };
    put(c.px, c.py);
    for (const Offset& o : kShape) {
      if (c.z < o.limit) put(c.px + o.dx, c.py + o.dy);
    }
    EXPECT_EQ(NonBlack(1), want) << "z " << c.z;
    EXPECT_EQ(show::g_show.starfield.stars[0].z, c.z) << "kept";
    // The move has just replaced the parked stars with distant ones, which the next move would
    // draw. They are parked again before the next case.
    for (int i = 1; i < 200; ++i) show::g_show.starfield.stars[i] = {0, 0, 5};
  }
  // Every depth at the centre: the pixel count grows by one at each limit.
  for (int z = 1; z <= 999; ++z) {
    std::memset(screen::Page(1), 0, 64000);
    show::g_show.starfield.stars[0] = {0, 0, z + 5};
    effects::MoveStars();
    const int colour = 103 + (1000 - z) / 62;
    Pixels want{{{160, 100}, colour}};
    for (const Offset& o : kShape) {
      if (z < o.limit) want[{160 + o.dx, 100 + o.dy}] = colour;
    }
    ASSERT_EQ(NonBlack(1), want) << "z " << z;
    for (int i = 1; i < 200; ++i) show::g_show.starfield.stars[i] = {0, 0, 5};
  }
  // The extremes of the size rule: 20 pixels in 119 at depth 5, one in 115 at 200.
  EXPECT_EQ(103 + (1000 - 5) / 62, 119);
  EXPECT_EQ(103 + (1000 - 200) / 62, 115);
}

// Stars are handled in array order and a pixel is written where the page is still black. The far
// star therefore keeps the centre although the second one is nearer, and the pixel of colour 7
// stays.
TEST_F(StarTest, StarsDrawOnlyOverBlackAndEarlierStarsWin) {
  std::memset(screen::Page(1), 0, 64000);
  screen::Page(1)[161 + 320 * 100] = 7;  // a word pixel beside the centre
  show::g_show.starfield.stars[0] = {0, 0, 205};  // one pixel in 115
  show::g_show.starfield.stars[1] = {0, 0, 15};   // 17 pixels in 118 at depth 10
  effects::MoveStars();
  const Pixels got = NonBlack(1);
  EXPECT_EQ(got.at({160, 100}), 115);
  EXPECT_EQ(got.at({161, 100}), 7);
  EXPECT_EQ(got.at({160, 99}), 118);
  EXPECT_EQ(got.size(), 1u + 1u + 15u);  // two of the 17 were not black
}

// The test for leaving allows columns 0 to 320 and rows 0 to 200, one more than the page has. At z
// = 105 the move leaves depth 100, so x = 16000 gives 160 + 160 = 320 and is kept, while 16100
// gives 321 and is replaced.
TEST_F(StarTest, StarsLeavingTheScreenOrReachingTheViewerAreReplacedFarAway) {
  struct Case {
    int x, y, z;  // before the move
    bool kept;
  };
  const std::vector<Case> cases = {
      {16000, 0, 105, true},    // centre column 320 still counts
      {16100, 0, 105, false},   // 321
      {0, 10000, 105, true},    // row 200
      {0, 10100, 105, false},   // 201
      {-16000, -10000, 105, true},  // (0, 0)
      {-16100, 0, 105, false},  // column -1
      {0, -10100, 105, false},  // row -1
      {0, 0, 5, false},         // depth 0
      {0, 0, 6, true},          // depth 1
  };
  for (const Case& c : cases) {
    show::g_show.starfield.stars[0] = {c.x, c.y, c.z};
    effects::MoveStars();
    const effects::Star s = show::g_show.starfield.stars[0];
    if (c.kept) {
      EXPECT_EQ(s.x, c.x);
      EXPECT_EQ(s.z, c.z - 5);
    } else {
      // A replacement starts in the farthest hundred depths, 900 to 999. Its x is -160000 plus a
      // multiple of 8 and its y is -100000 plus a multiple of 5, which the remainders below check
      // without knowing the random numbers.
      EXPECT_GE(s.z, 900) << c.x << "," << c.y << "," << c.z;
      EXPECT_LE(s.z, 999);
      EXPECT_EQ((s.x + 160000) % 8, 0);
      EXPECT_EQ((s.y + 100000) % 5, 0);
    }
    for (int i = 0; i < 200; ++i) show::g_show.starfield.stars[i] = {0, 0, 5};
  }
}

// Takes the random numbers first, then seeds the generator alike and lets StartStarfield use the
// same sequence. A changed order, range or number of draws per star shifts what follows and fails
// the comparison.
TEST(StarSpawn, DrawsXThenYThenZFromTheGenerator) {
  harness::FreshScreen();
  platform::SeedRandomWith(1234);
  uint32_t draws[200][3];
  for (auto& d : draws) {
    d[0] = platform::Random(40000);
    d[1] = platform::Random(40000);
    d[2] = platform::Random(990);
  }
  // An initializer list in braces is evaluated from left to right, so these three draws are in the
  // order x, y, z.
  const uint32_t far[3] = {platform::Random(40000), platform::Random(40000), platform::Random(100)};

  platform::SeedRandomWith(1234);
  effects::StartStarfield();
  EXPECT_EQ(screen::ActivePageIndex(), 1);
  for (int i = 0; i < 200; ++i) {
    const effects::Star s = show::g_show.starfield.stars[i];
    ASSERT_EQ(s.x, 8 * static_cast<int>(draws[i][0]) - 160000) << "star " << i + 1;
    ASSERT_EQ(s.y, 5 * static_cast<int>(draws[i][1]) - 100000) << "star " << i + 1;
    ASSERT_EQ(s.z, 10 + static_cast<int>(draws[i][2])) << "star " << i + 1;
  }
  // RespawnStar counts stars from 1, so 17 is array element 16.
  effects::RespawnStar(17);
  const effects::Star s = show::g_show.starfield.stars[16];
  EXPECT_EQ(s.x, 8 * static_cast<int>(far[0]) - 160000);
  EXPECT_EQ(s.y, 5 * static_cast<int>(far[1]) - 100000);
  EXPECT_EQ(s.z, 900 + static_cast<int>(far[2]));
}

// The word schedule, worked out from its rule: which word and level frame f draws, or
// none when the word is closed (level 10).
struct Drawn {
  int word;
  int level;  // 10: nothing visible
};
// Level 0 is fully open and 10 closed, with one level per three frames. The first word is open
// from the start and closes from frame 151: level 1 there, level 10 at 178. A later word opens the
// other way: frame 300 gives 10, 301 gives 9 and 328 gives 0.
Drawn Schedule(int f) {
  if (f <= 150) return {1, 0};
  if (f < 300) return {1, std::min(10, 1 + (f - 151) / 3)};
  const int opens[4] = {300, 500, 700, 900}, closes[4] = {400, 600, 800, 1100};
  // Searching from the latest opening down finds the word whose turn it is. The words from 300 on
  // have numbers 2 to 5, hence w + 2.
  for (int w = 3; w >= 0; --w) {
    if (f < opens[w]) continue;
    if (f <= closes[w]) return {w + 2, f == opens[w] ? 10 : std::max(0, 9 - (f - opens[w] - 1) / 3)};
    return {w + 2, std::min(10, 1 + (f - closes[w] - 1) / 3)};
  }
  return {0, 10};
}

// Draws the expected word on page 2 and compares the whole page with what StepWords drew on page
// 1, so a wrong place or a stray pixel fails as well. The frames after 1128 check that nothing
// comes back.
TEST(StarfieldWords, OpenAndCloseOnSchedule) {
  struct Word {
    const char* text;
    int x;
  };
  // Words count from 1 as in Schedule; the empty entry fills place 0.
  const Word words[6] = {{"", 0},           {"DEMO TEAM", 80}, {"PRESENTS", 89},
                         {"FIRST INTRO", 62}, {"CALLED", 107},   {"VORKA", 113}};
  // Spot checks of the schedule itself, from the table of openings and closings.
  EXPECT_EQ(Schedule(177).level, 9);
  EXPECT_EQ(Schedule(178).level, 10);
  EXPECT_EQ(Schedule(301).level, 9);
  EXPECT_EQ(Schedule(327).level, 1);
  EXPECT_EQ(Schedule(328).level, 0);
  EXPECT_EQ(Schedule(1127).level, 9);
  EXPECT_EQ(Schedule(1128).level, 10);

  harness::FreshScreen();
  effects::StartStarfield();
  for (int f = 1; f <= 1300; ++f) {
    std::memset(screen::Page(1), 0, 64000);
    // The end of each round leaves page 2 active for the expected word, so page 1 has to be
    // selected again before StepWords draws.
    screen::SetActivePage(1);
    effects::StepWords();
    ASSERT_EQ(show::g_show.starfield.frame, f);
    const Drawn d = Schedule(f);
    std::memset(screen::Page(2), 0, 64000);
    screen::SetActivePage(2);
    // A closed word isn't drawn, so page 2 stays black and page 1 must be black too.
    if (d.level < 10) assets::DrawBigText(words[d.word].x, 140, words[d.word].text, d.level);
    ASSERT_EQ(harness::Copy(screen::Page(1)), harness::Copy(screen::Page(2)))
        << "frame " << f << ": word " << d.word << " at level " << d.level;
  }
}

TEST(Starfield, RunsThirteenHundredFramesOneARefreshUnlessAKeyIsWaiting) {
  struct Case {
    int64_t key_at;  // -1: no key
    int frames;
  };
  // A key waiting at the start gives no frame at all. At frames 250, 500 and 1300 Schedule gives
  // level 10, so no word is on the last picture. The pixel checks below need that, as they accept
  // just the background and star colours.
  for (const Case c : {Case{-1, 1300}, Case{0, 0}, Case{500, 500}, Case{250, 250}}) {
    platform::headless::Config config;
    config.key_at = c.key_at;
    config.seed = 9;
    harness::FreshScreen(config);
    platform::SeedRandom();
    FillRows(2, 0);
    for (int x = 0; x < 320; ++x) {
      for (int y = 0; y < 200; ++y) {
        // About a third of the background becomes black, since stars are drawn only over black
        // pixels.
        if (screen::Page(2)[x + 320 * y] % 3 == 0) screen::Page(2)[x + 320 * y] = 0;  // some black to draw on
      }
    }
    const harness::Picture background = harness::Copy(screen::Page(2));
    // Page 1 starts out different from page 2, so finding the background there afterwards shows
    // that TitleStarfield put it there.
    std::memset(screen::Page(1), 0, 64000);
    effects::TitleStarfield();
    EXPECT_EQ(show::g_show.starfield.frame, c.frames) << "key at " << c.key_at;
    // One picture per frame: none is shown twice and none is skipped.
    EXPECT_EQ(platform::headless::PicturesTaken(), c.frames) << "key at " << c.key_at;
    EXPECT_EQ(screen::ActivePageIndex(), 1);
    // With a key waiting from the start no frame runs and page 1 is still black, so there is no
    // background to compare.
    if (c.frames > 0) {
      EXPECT_EQ(harness::Copy(screen::Page(1)), background);
      EXPECT_EQ(harness::Copy(screen::Page(2)), background);
      // The last frame is on the screen: the background with stars only on its black pixels.
      int stars = 0;
      for (int k = 0; k < 64000; ++k) {
        const uint8_t shown = screen::Page(0)[k];
        if (background[k] != 0) {
          ASSERT_EQ(shown, background[k]) << "pixel " << k;
        } else if (shown != 0) {
          ++stars;
          ASSERT_TRUE(shown >= 103 && shown <= 119) << "pixel " << k;
        }
      }
      EXPECT_GT(stars, 20);
    }
  }
}

}  // namespace
