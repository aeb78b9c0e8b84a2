// Pages, primitives and palette access.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/headless/headless.h"
#include "screen/screen.h"
#include "show/context.h"
#include "support/harness.h"

namespace {

using Points = std::vector<std::pair<int, int>>;

// The pixels of colour 9 on the active page, in page order.
Points Drawn() {
  Points p;
  // Scanning row by row gives the points sorted by y and then x, whatever order they were drawn
  // in, so expected lists must be written in that order.
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      if (screen::GetPixel(x, y) == 9) p.push_back({x, y});
    }
  }
  return p;
}

class ScreenTest : public ::testing::Test {
 protected:
  // FreshScreen must come first, because it resets the show state that the next two calls then
  // change. Colour 9 is the one Drawn looks for, on page 1.
  void SetUp() override {
    harness::FreshScreen();
    screen::SetActivePage(1);
    screen::SetColor(9);
  }
};

TEST_F(ScreenTest, LinesStepFromTheirFirstEnd) {
  struct Case {
    int x1, y1, x2, y2;
    Points expected;  // sorted by page order
  };
  // The line from (0, 0) to (4, 1) passes exactly halfway between two rows at x = 2. The expected
  // points settle that tie by direction: forwards it has already stepped to (2, 1), backwards to
  // (2, 0).
  const std::vector<Case> cases = {
      {10, 10, 10, 10, {{10, 10}}},
      {0, 0, 5, 5, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}},
      {0, 0, 4, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}}},
      // The reverse line takes the diagonal step at d = 0 from the other end.
      {4, 1, 0, 0, {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}}},
      {3, 0, 3, 4, {{3, 0}, {3, 1}, {3, 2}, {3, 3}, {3, 4}}},
      {0, 0, 1, 3, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
  };
  for (const Case& c : cases) {
    // Bar fills with the current colour, so the page is blacked with 0 before 9 is chosen again;
    // otherwise the previous case's line would be counted too.
    screen::SetColor(0);
    screen::Bar(0, 0, 319, 199);
    screen::SetColor(9);
    screen::Line(c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(Drawn(), c.expected) << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
  }
}

TEST_F(ScreenTest, BarFillsInclusiveCornersAndNeverSwapsThem) {
  screen::Bar(5, 5, 4, 9);
  EXPECT_TRUE(Drawn().empty());
  screen::Bar(2, 3, 4, 4);
  EXPECT_EQ(Drawn(), (Points{{2, 3}, {3, 3}, {4, 3}, {2, 4}, {3, 4}, {4, 4}}));
  screen::Bar(0, 0, 319, 199);
  EXPECT_EQ(Drawn().size(), 64000u);
}

TEST_F(ScreenTest, PixelsStayWithinThePage) {
  uint8_t* page = screen::Page(1);
  for (auto [x, y] : Points{{320, 0}, {-1, 0}, {0, 200}, {0, -1}}) screen::PutPixelClip(x, y, 9);
  EXPECT_TRUE(Drawn().empty());
  screen::PutPixelClip(319, 199, 9);
  EXPECT_EQ(page[63999], 9);
  // Unclipped: a column past the edge lands on the next row, as on the card.
  screen::PutPixel(320, 0, 7);
  // Column 320 of row 0 is offset 320 + 320 * 0 = 320, the first pixel of row 1. Likewise (-1, 1)
  // is offset 319, the last pixel of row 0.
  EXPECT_EQ(page[320], 7);
  screen::PutPixel(-1, 1, 6);
  EXPECT_EQ(page[319], 6);
  // Offsets outside the page are dropped, and read as 0.
  screen::PutPixel(0, -1, 5);
  screen::PutPixel(0, 200, 5);
  EXPECT_EQ(screen::GetPixel(0, 200), 0);
}

TEST_F(ScreenTest, PaletteKeepsOnlyTheLowSixBits) {
  // 69 is 64 + 5, so its low six bits give 5, and 64 leaves 0.
  screen::SetRGB(7, 69, 0, 64);
  uint8_t r, g, b;
  screen::GetRGB(7, r, g, b);
  EXPECT_EQ(r, 5);
  EXPECT_EQ(g, 0);
  EXPECT_EQ(b, 0);
  uint8_t in[screen::kPaletteBytes], out[screen::kPaletteBytes];
  // The values stay within 0..63, so masking cannot alter them and the round trip must be exact.
  // Steps of 7 make neighbouring components differ, which shows up shifted or swapped ones.
  for (int i = 0; i < screen::kPaletteBytes; ++i) in[i] = static_cast<uint8_t>((i * 7) % 64);
  screen::SetPalette(in);
  screen::GetPalette(out);
  EXPECT_TRUE(std::equal(in, in + screen::kPaletteBytes, out));
}

TEST_F(ScreenTest, CopyPageAndClearAll) {
  screen::Bar(0, 0, 319, 199);
  // A page copied onto itself must keep its contents. The two copies after it fill pages 2 and 0
  // as well, so ClearAll has something to erase on all three.
  screen::CopyPage(1, 1);
  EXPECT_EQ(Drawn().size(), 64000u);
  screen::CopyPage(1, 2);
  screen::CopyPage(1, 0);
  // Page 0 and colour 3 differ from the page 1 and colour 0 expected afterwards, so the last two
  // checks show that ClearAll itself set them.
  screen::SetActivePage(0);
  screen::SetColor(3);
  screen::ClearAll();
  for (int page : {0, 1, 2}) {
    const harness::Picture p = harness::Copy(screen::Page(page));
    EXPECT_EQ(std::count(p.begin(), p.end(), 0), 64000) << "page " << page;
  }
  EXPECT_EQ(screen::ActivePageIndex(), 1);
  EXPECT_EQ(screen::CurrentColor(), 0);
}

TEST(ScreenPages, InitPagesWithNoBuffersSetsTheModeOnly) {
  // FreshScreen would already call InitPages(2), so the set-up is spelled out here to reach
  // InitPages(0) from a fresh state.
  platform::headless::Configure({});
  show::StartFresh();
  screen::InitPages(0);
  EXPECT_EQ(show::g_show.screen.page_count, 0);
  EXPECT_EQ(screen::Page(1), nullptr);
  EXPECT_NE(screen::Page(0), nullptr);
}

}  // namespace
