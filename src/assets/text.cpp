/*
 * Draws both fonts pixel by pixel. DrawBigText copies letter cells straight from the sheet, while
 * DrawSmallText hands each character's glyph offset to DrawGlyphRow, which expands one font byte
 * through ByteToBinary. PrepareAssets must have set the font pointers first.
 */
#include "assets/text.h"

#include "assets/assets.h"
#include "screen/screen.h"

namespace assets {

void DrawBigText(int x, int y, std::string_view text, int level) {
  for (std::size_t i = 1; i <= text.size(); ++i) {
    const auto code = static_cast<uint8_t>(text[i - 1]);
    if (code < 'A' || code > 'Z') continue;
    const int letter = code - 'A';
    const int left = x + 18 * static_cast<int>(i - 1);
    for (int j = 1; j < kBigFontCell; ++j) {
      // With 19 rows, level 9 leaves only row 10, and level 10 gives an empty range.
      for (int r = level + 1; r <= kBigFontSize.height - level; ++r) {
        const uint8_t v = BigFontSheet[(r - 1) * kBigFontSize.width + kBigFontCell * letter + (j - 1)];
        if (v != kBigFontKey) screen::PutPixel(left + j - 1, y + r - 1, v);
      }
    }
  }
}

void DrawSmallText(int x, int y, std::string_view text, uint8_t fore, uint8_t back, int row) {
  for (std::size_t k = 1; k <= text.size(); ++k) {
    DrawGlyphRow(x + 9 * static_cast<int>(k - 1), y, 16 * static_cast<uint8_t>(text[k - 1]), fore, back, row);
  }
}

void DrawGlyphRow(int x, int y, int glyph, uint8_t fore, uint8_t back, int row) {
  // The sum wraps at 256: fore 250 with row 16 gives 9.
  const auto set = static_cast<uint8_t>(fore + row - 1);
  const std::array<char, 8> bits = ByteToBinary(SmallFont[glyph + row - 1]);
  for (int n = 1; n <= 8; ++n) {
    screen::PutPixelClip(x + n - 1, y + row - 1, bits[static_cast<std::size_t>(n - 1)] == '1' ? set : back);
  }
}

std::array<char, 8> ByteToBinary(uint8_t b) {
  std::array<char, 8> s{'0', '0', '0', '0', '0', '0', '0', '0'};
  int rest = b;
  int weight = 128;
  for (std::size_t pos = 0; pos < 7; ++pos, weight /= 2) {
    if (rest >= weight) {
      rest -= weight;
      s[pos] = '1';
    }
  }
  // After seven weights the rest is 0 or 1; for 5, the 4 sets s[5] and the remaining 1 sets s[7].
  if (rest > 0) s[7] = '1';
  return s;
}

}  // namespace assets
