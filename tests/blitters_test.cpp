// The picture blitters: which picture pixels reach which page pixels, each
// member's own transparent index, and the hen's mirrored placement.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "assets/blitters.h"
#include "screen/screen.h"
#include "support/harness.h"

namespace {

using assets::PictureSize;
using harness::Picture;
using harness::SamePicture;

struct Range {
  int first, last;  // inclusive, counted from 1
};

// One placement by its blitter's clipping rule: the picture columns and rows that reach the
// page, and where picture column 1 / row 1 would land. A mirrored picture
// runs leftwards from that column. Pixels land at offset tx + 320 * ty, as
// the unclipped pixel write puts them.
struct Case {
  std::string name;
  std::function<void()> draw;
  const uint8_t* image;
  PictureSize size;
  uint8_t key;
  Range columns;
  Range rows;
  int column1_x;
  int row1_y;
  bool mirrored = false;
};

Picture Expected(const Case& c) {
  Picture page(64000, 0);
  for (int i = c.columns.first; i <= c.columns.last; ++i) {
    for (int j = c.rows.first; j <= c.rows.last; ++j) {
      const uint8_t v = c.image[(i - 1) * c.size.height + (j - 1)];
      if (v == c.key) continue;
      const int tx = c.mirrored ? c.column1_x - (i - 1) : c.column1_x + (i - 1);
      const int ty = c.row1_y + (j - 1);
      page[tx + 320 * ty] = v;
    }
  }
  return page;
}

class BlitterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    harness::FreshScreen();
    screen::SetActivePage(1);
  }
};

TEST_F(BlitterTest, EachMemberKeepsPixelsOnThePageByItsOwnRule) {
  using namespace assets;
  const uint8_t* frame1 = HenFrames;
  const uint8_t* frame2 = HenFrames + kHenSize.bytes();
  const std::vector<Case> cases = {
      // Rows and columns outside the page are both skipped.
      {"tuft x=-10", [] { DrawTuft(-10, 50); }, TuftImage, kTuftSize, 15, {11, 45}, {1, 21}, -10, 50},
      {"tuft x=300", [] { DrawTuft(300, 50); }, TuftImage, kTuftSize, 15, {1, 20}, {1, 21}, 300, 50},
      {"tuft y=-5", [] { DrawTuft(100, -5); }, TuftImage, kTuftSize, 15, {1, 45}, {6, 21}, 100, -5},
      {"tuft corner", [] { DrawTuft(-10, 190); }, TuftImage, kTuftSize, 15, {11, 45}, {1, 10}, -10, 190},
      // Rows only: below and above the page.
      {"logo y=176", [] { DrawLogo(35, 176); }, LogoImage, kLogoSize, 15, {1, 251}, {1, 24}, 35, 176},
      {"logo y=-10", [] { DrawLogo(35, -10); }, LogoImage, kLogoSize, 15, {1, 251}, {11, 33}, 35, -10},
      // Columns are not tested: past the right edge the logo runs on into the next row.
      {"logo x=100", [] { DrawLogo(100, 50); }, LogoImage, kLogoSize, 15, {1, 251}, {1, 33}, 100, 50},
      {"nest y=-30", [] { DrawNest(101, -30); }, NestImage, kNestSize, 103, {1, 77}, {31, 41}, 101, -30},
      {"nest x=280", [] { DrawNest(280, 20); }, NestImage, kNestSize, 103, {1, 77}, {1, 41}, 280, 20},
      // Fully clipped.
      {"egg at the corner", [] { DrawEgg(310, 195); }, EggImage, kEggSize, 103, {1, 10}, {1, 5}, 310, 195},
      {"egg top left", [] { DrawEgg(-5, -7); }, EggImage, kEggSize, 103, {6, 16}, {8, 19}, -5, -7},
      {"fried egg right", [] { DrawFriedEgg(300, -10); }, FriedEggImage, kFriedEggSize, 103, {1, 20}, {11, 26}, 300, -10},
      {"fried egg left", [] { DrawFriedEgg(-28, 180); }, FriedEggImage, kFriedEggSize, 103, {29, 29}, {1, 20}, -28, 180},
      // The hen: rows only; mirrored it runs from column x + 64 leftwards.
      {"hen y=-46", [] { DrawHen(1, 119, -46, Facing::kAsDrawn); }, frame1, kHenSize, 15, {1, 60}, {47, 53}, 119, -46},
      {"hen frame 2 y=190", [] { DrawHen(2, 122, 190, Facing::kAsDrawn); }, frame2, kHenSize, 15, {1, 60}, {1, 10}, 122, 190},
      {"hen mirrored", [] { DrawHen(1, 120, 20, Facing::kMirrored); }, frame1, kHenSize, 15, {1, 60}, {1, 53}, 184, 20, true},
      {"hen frame 2 mirrored y=-10", [] { DrawHen(2, 128, -10, Facing::kMirrored); }, frame2, kHenSize, 15, {1, 60}, {11, 53}, 192, -10, true},
  };
  for (const Case& c : cases) {
    screen::SetColor(0);
    screen::Bar(0, 0, 319, 199);
    c.draw();
    EXPECT_TRUE(SamePicture(harness::Copy(screen::Page(1)), Expected(c))) << c.name;
  }
}

// Every blitter writes black (0) and the other picture key as colours and
// skips only its own key. The stored pictures use neither, so three pixels
// of each working array are changed for the test.
TEST_F(BlitterTest, OnlyTheOwnKeyIsSkipped) {
  using namespace assets;
  struct KeyCase {
    std::string name;
    uint8_t* image;
    int height;
    uint8_t key;
    std::function<void()> draw;  // picture column 1 at page column 10, row 1 at page row 10
    int step;                    // page columns per picture column (mirrored: -1)
    int first_x;
  };
  uint8_t* frame2 = HenFrames + kHenSize.bytes();
  const std::vector<KeyCase> cases = {
      {"logo", LogoImage, 33, 15, [] { DrawLogo(10, 10); }, 1, 10},
      {"nest", NestImage, 41, 103, [] { DrawNest(10, 10); }, 1, 10},
      {"egg", EggImage, 19, 103, [] { DrawEgg(10, 10); }, 1, 10},
      {"fried egg", FriedEggImage, 26, 103, [] { DrawFriedEgg(10, 10); }, 1, 10},
      {"hen frame 1", HenFrames, 53, 15, [] { DrawHen(1, 10, 10, Facing::kAsDrawn); }, 1, 10},
      {"hen frame 2 mirrored", frame2, 53, 15, [] { DrawHen(2, 10, 10, Facing::kMirrored); }, -1, 74},
      {"tuft", TuftImage, 21, 15, [] { DrawTuft(10, 10); }, 1, 10},
  };
  for (const KeyCase& c : cases) {
    const uint8_t other_key = c.key == 15 ? 103 : 15;
    c.image[0 * c.height] = 0;          // column 1, row 1
    c.image[1 * c.height] = other_key;  // column 2, row 1
    c.image[2 * c.height] = c.key;      // column 3, row 1
    screen::SetColor(200);
    screen::Bar(0, 0, 319, 199);
    c.draw();
    EXPECT_EQ(screen::GetPixel(c.first_x, 10), 0) << c.name;
    EXPECT_EQ(screen::GetPixel(c.first_x + c.step, 10), other_key) << c.name;
    EXPECT_EQ(screen::GetPixel(c.first_x + 2 * c.step, 10), 200) << c.name;
  }
}

TEST_F(BlitterTest, PutPixelIfBlackDrawsOnlyOnBlackWithinThePage) {
  screen::SetColor(0);
  screen::Bar(0, 0, 319, 199);
  screen::PutPixel(5, 5, 1);
  screen::PutPixel(7, 5, 200);
  Picture expected = harness::Copy(screen::Page(1));
  assets::PutPixelIfBlack(5, 5, 7);  // not black: stays
  assets::PutPixelIfBlack(7, 5, 7);
  assets::PutPixelIfBlack(6, 5, 7);
  expected[6 + 320 * 5] = 7;
  // Off the page nothing is written, not even where an unclipped write
  // would wrap onto a neighbouring row.
  for (auto [x, y] : std::vector<std::pair<int, int>>{{320, 0}, {-1, 1}, {0, 200}, {0, -1}, {319, 200}}) {
    assets::PutPixelIfBlack(x, y, 7);
  }
  assets::PutPixelIfBlack(319, 199, 8);
  expected[63999] = 8;
  EXPECT_TRUE(SamePicture(harness::Copy(screen::Page(1)), expected));
}

}  // namespace
