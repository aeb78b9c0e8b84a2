// The intro's stored palette, built from its plan rather than typed in:
// black and a grey-lavender ramp, a grey ramp, fifteen hue rings that walk
// every non-grey colour of a 6-level colour cube, the cube's six greys, and a
// few fixed colours at the top.
#include "palette_rule.h"

#include <array>

namespace assetgen {

namespace {

constexpr std::array<uint8_t, 6> kCubeLevel = {12, 60, 108, 156, 204, 252};

struct Ring {
  int max_level;
  int min_level;
  bool early;  // starts one entry early, with the walk's last colour
};

// In palette order, without gaps, from entry 32 to 241.
constexpr std::array<Ring, 15> kRings = {{
    {5, 4, false}, {5, 3, false}, {5, 2, false}, {5, 1, false}, {5, 0, true},
    {4, 0, true},  {3, 0, true},  {2, 0, true},  {1, 0, false}, {2, 1, false},
    {3, 1, false}, {4, 1, false}, {4, 2, false}, {4, 3, false}, {3, 2, false},
}};

struct Rgb {
  int r, g, b;  // cube levels 0..5
};

// Walks the hue circle from red, one level step per entry, 6 * (M - m) entries.
int WalkRing(int big, int small, Rgb* out) {
  int n = 0;
  Rgb c{big, small, small};
  out[n++] = c;
  while (c.g < big) { ++c.g; out[n++] = c; }    // towards yellow
  while (c.r > small) { --c.r; out[n++] = c; }  // green
  while (c.b < big) { ++c.b; out[n++] = c; }    // cyan
  while (c.g > small) { --c.g; out[n++] = c; }  // blue
  while (c.r < big) { ++c.r; out[n++] = c; }    // magenta
  while (c.b > small + 1) { --c.b; out[n++] = c; }  // stop before red again
  return n;
}

void Put(Palette& p, int index, int r, int g, int b) {
  p[3 * index] = static_cast<uint8_t>(r);
  p[3 * index + 1] = static_cast<uint8_t>(g);
  p[3 * index + 2] = static_cast<uint8_t>(b);
}

}  // namespace

Palette StoredPalette() {
  Palette p{};

  static constexpr uint8_t kLow[16][3] = {
      {0, 0, 0},       {32, 32, 32},    {48, 48, 48},    {64, 64, 64},
      {96, 80, 96},    {112, 96, 112},  {128, 128, 128}, {144, 144, 144},
      {160, 160, 160}, {176, 176, 176}, {208, 192, 208}, {224, 208, 224},
      {240, 224, 240}, {240, 224, 240}, {240, 224, 240}, {0, 255, 0}};
  for (int i = 0; i < 16; ++i) Put(p, i, kLow[i][0], kLow[i][1], kLow[i][2]);

  for (int i = 16; i < 32; ++i) {
    const int v = 132 + 8 * (i - 16);
    Put(p, i, v, v, v);
  }

  int index = 32;
  for (const Ring& ring : kRings) {
    Rgb walk[30];
    const int n = WalkRing(ring.max_level, ring.min_level, walk);
    for (int k = 0; k < n; ++k) {
      // An early ring shows the walk's last colour first, then the walk from red.
      const Rgb& c = ring.early ? walk[(k + n - 1) % n] : walk[k];
      Put(p, index++, kCubeLevel[c.r], kCubeLevel[c.g], kCubeLevel[c.b]);
    }
  }

  for (int i = 0; i < 6; ++i) Put(p, 242 + i, kCubeLevel[i], kCubeLevel[i], kCubeLevel[i]);

  static constexpr uint8_t kHigh[8][3] = {
      {252, 88, 12},  {156, 28, 20},  {144, 144, 252}, {0, 0, 0},
      {88, 88, 88},   {152, 152, 152}, {208, 208, 208}, {252, 0, 0}};
  for (int i = 0; i < 8; ++i) Put(p, 248 + i, kHigh[i][0], kHigh[i][1], kHigh[i][2]);

  return p;
}

}  // namespace assetgen
