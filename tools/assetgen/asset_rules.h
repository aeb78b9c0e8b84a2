#pragma once
// The rules each asset source must keep, and the parsers of the text sources.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "palette_rule.h"

namespace assetgen {

using RefuseFn = void (*)(const std::string& asset, const std::string& rule);

// The palette indices a picture may use, beside its key.
struct ColourRule {
  bool (*allowed)(uint8_t index, const Palette& palette);
  const char* allowed_text;
  std::vector<uint8_t> required;  // indices that must appear
};

// The colours of the manifest's picture or sheet `name`, frame `frame` (from 1).
const ColourRule& ColourRuleFor(const std::string& name, int frame, RefuseFn refuse);

// One picture source as the manifest describes it.
struct PictureRule {
  std::string name;  // as complaints name it
  std::string file;  // relative to the asset directory
  int width;
  int height;
  uint8_t key;
  const ColourRule* colours;
  int cells;  // > 0: a sheet of cells whose last column is only the key
};

void CheckCellColumns(const PictureRule& rule, const std::vector<uint8_t>& pixels, RefuseFn refuse);

// 256 glyphs of 16 rows, packed one byte per row, bit 7 leftmost.
std::vector<uint8_t> ParseSmallFont(const std::string& text, RefuseFn refuse);

// `lines` lines of `width` code-page-437 characters.
std::vector<std::vector<uint8_t>> ParseCredits(const std::string& text, int lines, int width, RefuseFn refuse);

// The integer points on the edges of the cube from -2 to 2 (44 of them), in
// the stored order; `count` is how many the manifest expects.
std::vector<std::array<int, 3>> ParseCubePoints(const std::string& text, int count, RefuseFn refuse);

// What the manifest fixes of the module's layout.
struct ModuleLayout {
  int bytes, positions, restart, patterns, channels, samples, sample_bytes;
};
// The module's layout: size, signature, order list, restart, samples, effects.
void CheckModule(const std::string& module, const ModuleLayout& layout, RefuseFn refuse);

}  // namespace assetgen
