#pragma once
// The rules each asset source must keep, and the parsers of the text sources.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace assetgen {

using RefuseFn = void (*)(const std::string& asset, const std::string& rule);

struct PictureRule {
  const char* name;
  const char* file;  // relative to the asset directory
  int width;
  int height;
  uint8_t key;
  bool (*allowed)(uint8_t index, const std::array<uint8_t, 768>& palette);
  const char* allowed_text;
  std::vector<uint8_t> required;  // indices that must appear
  int cells;                      // > 0: a sheet of cells whose last column is only the key
};

// The seven pictures and the letter sheet, in their stored order.
const std::vector<PictureRule>& PictureRules();

void CheckCellColumns(const PictureRule& rule, const std::vector<uint8_t>& pixels, RefuseFn refuse);

// 256 glyphs of 16 rows, packed one byte per row, bit 7 leftmost.
std::vector<uint8_t> ParseSmallFont(const std::string& text, RefuseFn refuse);

// 52 lines of 30 code-page-437 characters.
std::vector<std::vector<uint8_t>> ParseCredits(const std::string& text, RefuseFn refuse);

// 44 integer points on the edges of the cube from -2 to 2, in the stored order.
std::vector<std::array<int, 3>> ParseCubePoints(const std::string& text, RefuseFn refuse);

// The module's layout: size, signature, order list, restart, samples, effects.
void CheckModule(const std::string& module, RefuseFn refuse);

}  // namespace assetgen
