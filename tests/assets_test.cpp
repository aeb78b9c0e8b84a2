// The stored assets, their preparation, and the build step's refusals.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "assets/assets.h"
#include "screen/screen.h"
#include "show/context.h"
#include "support/harness.h"

namespace {

using Rgb = std::array<int, 3>;

// Takes three consecutive bytes, red, green, blue, from offset 3 * i: entry 33 is bytes 99 to 101.
// The values are on the stored 8-bit scale, before the shift to 6 bits.
Rgb Stored(int i) {
  return {assets::stored::kPalette[3 * i], assets::stored::kPalette[3 * i + 1], assets::stored::kPalette[3 * i + 2]};
}

TEST(StoredPalette, FollowsItsPlan) {
  // The hue walk's worked examples.
  const std::vector<std::pair<int, Rgb>> cases = {
      {32, {252, 204, 204}}, {33, {252, 252, 204}}, {34, {204, 252, 204}}, {35, {204, 252, 252}},
      {36, {204, 204, 252}}, {37, {252, 204, 252}}, {92, {252, 12, 60}},   {93, {252, 12, 12}},
      {15, {0, 255, 0}},     {16, {132, 132, 132}}, {31, {252, 252, 252}}, {248, {252, 88, 12}},
      {103, {12, 252, 12}},
  };
  for (const auto& [index, rgb] : cases) EXPECT_EQ(Stored(index), rgb) << "entry " << index;

  // Entries 32 to 247 hold each colour of the 6-level cube exactly once.
  std::set<Rgb> seen;
  // The levels are 12 + 48 * k for k = 0 to 5, so the cube has 6 * 6 * 6 = 216 colours, as many as
  // there are entries from 32 to 247.
  const std::set<int> levels = {12, 60, 108, 156, 204, 252};
  for (int i = 32; i <= 247; ++i) {
    for (int c : Stored(i)) EXPECT_TRUE(levels.count(c)) << "entry " << i;
    // insert reports false for a colour already seen. 216 entries without a repeat, all made of
    // the six levels, must cover the whole cube.
    EXPECT_TRUE(seen.insert(Stored(i)).second) << "entry " << i << " repeats a colour";
  }
  EXPECT_EQ(seen.size(), 216u);
}

TEST(PrepareAssets, ConvertsThePaletteAndLoadsIt) {
  harness::FreshScreen();
  // Reads the palette in use, not BasePalette, so these checks also prove that the converted
  // palette was loaded.
  auto live = [](int i) {
    uint8_t r, g, b;
    screen::GetRGB(static_cast<uint8_t>(i), r, g, b);
    return Rgb{r, g, b};
  };
  EXPECT_EQ(live(0), (Rgb{0, 0, 0}));
  EXPECT_EQ(live(251), (Rgb{0, 0, 0}));
  EXPECT_EQ(live(15), (Rgb{0, 63, 0}));
  EXPECT_EQ(live(255), (Rgb{63, 0, 0}));
  EXPECT_EQ(live(12), live(13));
  EXPECT_EQ(live(12), live(14));
  // Dropping the two low bits maps 0..255 to 0..63: 255 becomes 63 and 204 becomes 51. The
  // equality holds only before a title morph, which changes BasePalette in place.
  for (int i = 0; i < screen::kPaletteBytes; ++i) {
    EXPECT_LE(show::g_show.BasePalette[i], 63);
    EXPECT_EQ(show::g_show.BasePalette[i], assets::stored::kPalette[i] >> 2);
  }
}

TEST(PrepareAssets, CopiesPicturesColumnByColumn) {
  harness::FreshScreen();
  // Stored pictures run row by row, working ones column by column at (column - 1) * height + (row
  // - 1). The egg is 16 wide and 19 high, so one step down is 16 stored bytes but 1 working byte.
  const uint8_t* egg = assets::stored::kPictureBlock + assets::kStoredEgg;
  EXPECT_EQ(assets::EggImage[1], egg[16]);   // row 2, column 1
  EXPECT_EQ(assets::EggImage[19], egg[1]);   // row 1, column 2
  // A hen frame is 60 * 53 = 3180 bytes in both layouts, so frame 2 starts at the same offset in
  // each.
  const uint8_t* hen2 = assets::stored::kPictureBlock + assets::kStoredHen + 3180;
  EXPECT_EQ(assets::HenFrames[3180 + 52 * 53 + 10], hen2[10 * 60 + 52]);  // frame 2, column 53, row 11
}

TEST(StoredText, FontSheetCreditsAndPoints) {
  harness::FreshScreen();
  for (int letter = 0; letter < 26; ++letter) {
    // Letters stand 17 columns apart in rows of 26 * 17 = 442 bytes. Offset 16 is the last column
    // of a letter's cell; for letter 25 it is 441, the row's last byte.
    for (int r = 0; r < 19; ++r) EXPECT_EQ(assets::BigFontSheet[r * 442 + 17 * letter + 16], 15) << letter;
  }
  for (int g : {0, 32, 255}) {
    for (int r = 0; r < 16; ++r) EXPECT_EQ(assets::SmallFont[16 * g + r], 0) << "glyph " << g;
  }
  for (int n = 1; n <= 52; ++n) EXPECT_EQ(assets::stored::kCreditsText[n - 1][0], 30) << "line " << n;
  std::set<std::array<float, 3>> points;
  for (int k = 1; k <= 44; ++k) {
    const float* p = assets::CubeEdgePoint(k);
    int on_faces = 0;
    // Counts the coordinates lying on a face of the cube. Two put the point on an edge and three
    // on a corner: (-2, -1, 2) gives 2, (-2, 2, -2) gives 3.
    for (int c = 0; c < 3; ++c) on_faces += p[c] == 2.0f || p[c] == -2.0f;
    EXPECT_GE(on_faces, 2) << "point " << k;
    points.insert({p[0], p[1], p[2]});
  }
  EXPECT_EQ(points.size(), 44u);
  // The set ignores order, so the first and last points are pinned separately.
  EXPECT_EQ(std::vector<float>(assets::CubeEdgePoint(1), assets::CubeEdgePoint(1) + 3), (std::vector<float>{-2, 2, -2}));
  EXPECT_EQ(std::vector<float>(assets::CubeEdgePoint(44), assets::CubeEdgePoint(44) + 3), (std::vector<float>{-2, -1, 2}));
}

// A copy of the asset sources in which one source is broken must stop the build.
TEST(AssetBuildStep, RefusesBrokenSources) {
  struct Case {
    const char* what;
    std::string breakage;  // a shell command run in the copy
    std::string message;   // part of the expected complaint
    std::string flags = "";
  };
  const std::string vpng = std::string(VORKA_SOURCE_DIR) + "/assets/tools";
  const std::vector<Case> cases = {
      {"a disallowed index in the logo",
       "python3 -c \"import sys; sys.path.insert(0, '" + vpng + "'); import vpng; "
       "w, h, px, _ = vpng.read_indexed('pictures/logo.png'); px[0] = 40; "
       "vpng.write_indexed('pictures/logo.png', w, h, px)\"",
       "logo: index 40 at (0, 0) is not allowed"},
      {"a credits line too long", "sed -i '5s/$/x/' credits/credits.txt", "credits: line 5 has 31 characters"},
      {"a cube point twice", "sed -i '$ s/.*/-2 -1 -2/' cube_points.txt", "cube points: point 44 is listed twice"},
      {"a short module", "truncate -s 19893 music/vorka.mod", "music module: must be 19894 bytes"},
      // The manifest is the one place of the sizes: the nest no longer matches it.
      {"a nest wider in the manifest", "sed -i 's/width=77 /width=78 /' manifest.txt", "nest: must be 78 x 41, is 77 x 41"},
      // The size build's packed data must come back exactly through the intro's own unpacking.
      {"packed data that does not round-trip", "true", "packed data: ", "--damage-packed "},
  };
  for (const Case& c : cases) {
    // Each case gets its own directory, so an output or err.txt from an earlier case can't affect
    // the result. The relative paths below resolve inside it, and the breakage touches only the
    // copy.
    harness::TempDir dir;
    std::filesystem::copy(std::string(VORKA_SOURCE_DIR) + "/assets", "assets", std::filesystem::copy_options::recursive);
    // A failed command would leave the sources intact and test nothing. A sed that matches nothing
    // still returns 0; the exit status check below catches that.
    ASSERT_EQ(harness::Shell("cd assets && " + c.breakage), 0) << c.what;
    const int status = harness::Shell(std::string(VORKA_ASSETS_TOOL_PATH) + " " + c.flags + "assets out.cpp out.h 2> err.txt");
    EXPECT_EQ(status, 1) << c.what;
    std::FILE* f = std::fopen("err.txt", "r");
    char line[512] = {};
    if (f != nullptr) {
      // Only the first line of the complaint is compared. A missing or empty err.txt leaves the
      // line empty, which fails the search below instead of crashing.
      if (std::fgets(line, sizeof line, f) == nullptr) line[0] = '\0';
      std::fclose(f);
    }
    EXPECT_NE(std::string(line).find(c.message), std::string::npos) << c.what << ": " << line;
    EXPECT_FALSE(std::filesystem::exists("out.cpp") || std::filesystem::exists("out.h")) << c.what;
  }
}

}  // namespace
