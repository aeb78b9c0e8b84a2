// The big-letter and small-font text renderers.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "assets/text.h"
#include "screen/screen.h"
#include "support/harness.h"

namespace {

constexpr uint8_t kUntouched = 77;  // a background no letter or glyph uses here

// Sheet pixel of letter L (0 = 'A'), column j (1..17), row r (1..19).
uint8_t Sheet(int letter, int j, int r) { return assets::BigFontSheet[(r - 1) * 442 + 17 * letter + (j - 1)]; }

// Bit n (1 = leftmost) of row `row` (1..16) of the glyph for `code`.
bool FontBit(uint8_t code, int row, int n) { return (assets::SmallFont[16 * code + row - 1] >> (8 - n)) & 1; }

class TextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    harness::FreshScreen();
    screen::SetActivePage(1);
    std::memset(screen::Page(1), kUntouched, 64000);
  }
  static uint8_t At(int x, int y) { return screen::Page(1)[x + 320 * y]; }
};

// The page must show, in each cell, the sheet rows first..last of its letter
// (transparent pixels leaving the background) and nothing anywhere else.
void ExpectBigText(int x, int y, const std::string& text, int first, int last) {
  std::vector<uint8_t> expected(64000, kUntouched);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] < 'A' || text[i] > 'Z') continue;
    for (int j = 1; j <= 16; ++j) {
      for (int r = first; r <= last; ++r) {
        const uint8_t v = Sheet(text[i] - 'A', j, r);
        if (v != 15) expected[(x + 18 * static_cast<int>(i) + j - 1) + 320 * (y + r - 1)] = v;
      }
    }
  }
  const uint8_t* page = screen::Page(1);
  int wrong = 0;
  for (int k = 0; k < 64000; ++k) {
    if (page[k] != expected[k] && ++wrong <= 5) {
      ADD_FAILURE() << "\"" << text << "\" rows " << first << ".." << last << ": pixel (" << k % 320 << ", "
                    << k / 320 << ") is " << int(page[k]) << ", expected " << int(expected[k]);
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST_F(TextTest, BigLettersTakeEighteenPixelCells) {
  assets::DrawBigText(50, 50, "PREPARE FOR", 0);
  ExpectBigText(50, 50, "PREPARE FOR", 1, 19);
  // The space leaves its cell untouched, and F stands in the ninth cell.
  for (int x = 176; x <= 191; ++x) {
    for (int y = 50; y <= 68; ++y) ASSERT_EQ(At(x, y), kUntouched) << x << "," << y;
  }
  bool f_in_first_column = false;
  for (int y = 50; y <= 68; ++y) f_in_first_column |= At(194, y) != kUntouched;
  EXPECT_TRUE(f_in_first_column);
}

TEST_F(TextTest, BigTextSkipsOtherCharactersButKeepsTheirCells) {
  assets::DrawBigText(20, 100, "a1 Z[@", 0);
  ExpectBigText(20, 100, "a1 Z[@", 1, 19);
  bool z_drawn = false;
  for (int y = 100; y <= 118; ++y) z_drawn |= At(20 + 54, y) != kUntouched || At(20 + 54 + 8, y) != kUntouched;
  EXPECT_TRUE(z_drawn);
}

TEST_F(TextTest, LevelCutsRowsFromTopAndBottom) {
  struct Case {
    int level, first, last;  // sheet rows drawn; none when first > last
  };
  for (const Case c : {Case{0, 1, 19}, Case{1, 2, 18}, Case{4, 5, 15}, Case{9, 10, 10}, Case{10, 11, 9},
                       Case{12, 13, 7}}) {
    std::memset(screen::Page(1), kUntouched, 64000);
    assets::DrawBigText(30, 60, "VORKA", c.level);
    SCOPED_TRACE("level " + std::to_string(c.level));
    ExpectBigText(30, 60, "VORKA", c.first, c.last);
  }
}

TEST_F(TextTest, SmallTextWritesOneOpaqueRowPerGlyph) {
  // 30 characters from x = 25: glyph k covers 25 + 9k .. 32 + 9k and the
  // column after it stays as it was.
  const std::string text = "THE QUICK BROWN FOX JUMPS OVER";
  ASSERT_EQ(text.size(), 30u);
  struct Case {
    int row;
    uint8_t fore, back;
    uint8_t set;  // (fore + row - 1) modulo 256
  };
  for (const Case c : {Case{1, 18, 0, 18}, Case{8, 18, 3, 25}, Case{16, 250, 1, 9}}) {
    std::memset(screen::Page(1), kUntouched, 64000);
    const int y = 40;
    assets::DrawSmallText(25, y, text, c.fore, c.back, c.row);
    const int page_row = y + c.row - 1;
    for (int yy = 0; yy < 200; ++yy) {
      for (int x = 0; x < 320; ++x) {
        uint8_t expected = kUntouched;
        const int k = (x - 25) / 9, n = (x - 25) % 9 + 1;
        if (yy == page_row && x >= 25 && k < 30 && n <= 8) {
          expected = FontBit(static_cast<uint8_t>(text[k]), c.row, n) ? c.set : c.back;
        }
        ASSERT_EQ(At(x, yy), expected) << "row " << c.row << " pixel " << x << "," << yy;
      }
    }
  }
}

TEST_F(TextTest, GlyphRowsAreClippedAtThePageEdges) {
  // Only the first five columns of the glyph row fit; both colours occur in them.
  const uint8_t code = 'W';
  assets::DrawGlyphRow(315, 0, 16 * code, 40, 2, 5);
  for (int n = 1; n <= 5; ++n) EXPECT_EQ(At(314 + n, 4), FontBit(code, 5, n) ? 44 : 2) << n;
  // The three pixels past the edge do not wrap onto the next row.
  for (int x = 0; x < 3; ++x) EXPECT_EQ(At(x, 5), kUntouched);
  // Row 200 does not exist: nothing is written at all.
  assets::DrawGlyphRow(0, 190, 16 * code, 40, 2, 11);
  for (int x = 0; x < 320; ++x) EXPECT_EQ(At(x, 199), kUntouched);
  int changed = 0;
  for (int k = 0; k < 64000; ++k) changed += screen::Page(1)[k] != kUntouched;
  EXPECT_EQ(changed, 5);
}

TEST(ByteToBinary, WritesTheMostSignificantBitFirst) {
  struct Case {
    uint8_t b;
    const char* bits;
  };
  for (const Case c : {Case{0, "00000000"}, Case{255, "11111111"}, Case{1, "00000001"}, Case{200, "11001000"},
                       Case{128, "10000000"}, Case{127, "01111111"}, Case{85, "01010101"}, Case{2, "00000010"}}) {
    const std::array<char, 8> got = assets::ByteToBinary(c.b);
    EXPECT_EQ(std::string(got.begin(), got.end()), c.bits) << int(c.b);
  }
}

}  // namespace
