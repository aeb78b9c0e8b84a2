#pragma once
// The two text renderers: big letters from the letter sheet, opened or
// closed from their middle row by a level, and the 8x16 font drawn one pixel
// row of a whole line at a time. Characters are code-page-437 bytes.
#include <array>
#include <cstdint>
#include <string_view>

namespace assets {

// Level 0 draws all 19 rows, level k cuts k rows from the top and the bottom;
// characters outside 'A'..'Z' draw nothing but take their 18-pixel cell.
void DrawBigText(int x, int y, std::string_view text, int level);

// Glyph row `row` (1..16) of every character, 9 pixels apart, at page row
// y + row - 1: set bits in fore + row - 1, clear bits in back.
void DrawSmallText(int x, int y, std::string_view text, uint8_t fore, uint8_t back, int row);
void DrawGlyphRow(int x, int y, int glyph, uint8_t fore, uint8_t back, int row);

// b in base 2, most significant bit first, as '0' and '1' characters.
std::array<char, 8> ByteToBinary(uint8_t b);

}  // namespace assets
