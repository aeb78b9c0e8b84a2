/*
 * Holds the asset sources to fixed rules and turns the text ones into bytes that can be stored.
 * Pictures are judged by palette index: ColourRuleFor picks a predicate and a list of required
 * indices by picture name, and the picture reader applies them to the pixels. The parsers split
 * their text into lines, check it as they go and return data whose size and order the caller can
 * rely on. Failures go to the RefuseFn passed in; the code after a refusal carries on as if the
 * check had held, so that function must not return.
 */
#include "asset_rules.h"

#include <set>
#include <sstream>

namespace assetgen {

namespace {

// The palette is a flat run of R, G, B triples, so entry i starts at byte 3 * i; entry 255 takes
// bytes 765 to 767.
int R(const Palette& p, uint8_t i) { return p[3u * i]; }
int G(const Palette& p, uint8_t i) { return p[3u * i + 1]; }
int B(const Palette& p, uint8_t i) { return p[3u * i + 2]; }

// The 210 entries 32 to 241; IsWarm and IsYellow judge these by their colour, while the entries
// outside are listed by number.
bool InCube(uint8_t i) { return i >= 32 && i <= 241; }

// Goes by index alone and never looks at the palette, so these ranges have to be kept in step with
// the palette by hand.
bool IsGrey(uint8_t i) {
  return i == 2 || i == 3 || (i >= 6 && i <= 9) || (i >= 16 && i <= 31) || (i >= 242 && i <= 247) ||
         (i >= 252 && i <= 254);
}

// Reds, oranges, yellows and browns of the colour cube.
bool IsWarm(uint8_t i, const Palette& p) {
  // R > B is what keeps neutral colours out: (100, 100, 100) passes the two >= tests and fails
  // here. (200, 100, 100) is warm; (200, 50, 100) is not, as its green is below its blue.
  return InCube(i) && R(p, i) >= G(p, i) && G(p, i) >= B(p, i) && R(p, i) > B(p, i);
}

// Red and green may differ by at most 48 either way and neither may be below blue: (200, 160, 40)
// passes with d = 40, (200, 140, 40) fails with d = 60. Equal components pass too, unlike in
// IsWarm.
bool IsYellow(uint8_t i, const Palette& p) {
  const int d = R(p, i) - G(p, i);
  return InCube(i) && R(p, i) >= B(p, i) && G(p, i) >= B(p, i) && d <= 48 && d >= -48;
}

// The palette goes unused here, but the parameter must stay: ColourRule::allowed points at these
// functions and needs one signature for them.
bool LogoAllowed(uint8_t i, const Palette&) { return i >= 1 && i <= 12; }

// The nest and the straw tuft: warm colours, a few greys, black as 251.
bool NestAllowed(uint8_t i, const Palette& p) { return IsWarm(i, p) || i == 67 || IsGrey(i) || i == 251; }

// The hen's rules are built in layers: the nest's colours, then 249 here, then 248 for the flap. A
// change to NestAllowed therefore reaches the hen's frames as well.
bool HenAllowed(uint8_t i, const Palette& p) { return NestAllowed(i, p) || i == 249; }

// Used for the hen's second frame; ColourRuleFor makes the choice.
bool HenFlapAllowed(uint8_t i, const Palette& p) { return HenAllowed(i, p) || i == 248; }

// A narrower set than IsGrey: 7, 8, 31, 242, 253 and 254 are greys there but are refused here.
bool EggAllowed(uint8_t i, const Palette&) {
  return i == 2 || i == 3 || i == 6 || i == 9 || (i >= 16 && i <= 30) || (i >= 243 && i <= 247) ||
         i == 252;
}

// Adds the cube's yellows to the full grey list, so it takes greys that EggAllowed refuses.
bool FriedEggAllowed(uint8_t i, const Palette& p) { return IsGrey(i) || i == 251 || IsYellow(i, p); }

// Seven exact indices; the text beside this function in ColourRuleFor repeats them and must change
// with them.
bool LetterAllowed(uint8_t i, const Palette&) {
  return i == 6 || i == 18 || i == 20 || i == 23 || i == 246 || i == 25 || i == 245;
}

// Code page 437 characters 0x80..0xFF as Unicode.
constexpr uint16_t kHighHalf[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// The pictures of the control codes 0x01..0x1F, and 0x7F.
constexpr uint16_t kLowPictures[31] = {0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8,
                                       0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA,
                                       0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191,
                                       0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
// Stands apart from kLowPictures because its code, 0x7F, does not follow on from 0x1F, and that
// table derives the code from the position.
constexpr uint16_t kHouse = 0x2302;

// Printable ASCII maps to itself, the rest is looked up by position in the two tables, and -1
// means no such character. U+00E9 is entry 2 of kHighHalf and gives 0x82. Raw control codes such
// as a tab also give -1, since only their pictures are in the tables.
int ToCp437(uint32_t code) {
  if (code >= 0x20 && code <= 0x7E) return static_cast<int>(code);
  for (int i = 0; i < 128; ++i) {
    if (kHighHalf[i] == code) return 0x80 + i;
  }
  for (int i = 0; i < 31; ++i) {
    // Entry 0 is the picture of code 1, as code 0 has none: U+2665 is entry 2 and gives 3.
    if (kLowPictures[i] == code) return 1 + i;
  }
  if (code == kHouse) return 0x7F;
  return -1;
}

// Decodes UTF-8; returns false on a malformed sequence.
bool DecodeUtf8(const std::string& s, std::vector<uint32_t>& out) {
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<uint8_t>(s[i]);
    // The lead byte's top bits tell how many bytes follow: 0xxxxxxx none, 110xxxxx one, 1110xxxx
    // two, 11110xxx three. A continuation byte in the lead position matches none of them and gives
    // -1.
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    // The last byte of the sequence must lie inside the string, or the loop below would read past
    // its end: with two bytes left, a lead that wants two more is refused.
    if (extra < 0 || i + static_cast<size_t>(extra) >= s.size() + (extra == 0 ? 1 : 0)) return false;
    // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for one, two or three following
    // bytes. C3 A9 gives 3, then 3 << 6 | 0x29 = 0xE9.
    uint32_t code = extra == 0 ? c : c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      const auto cc = static_cast<uint8_t>(s[i + static_cast<size_t>(k)]);
      if ((cc >> 6) != 2) return false;
      code = (code << 6) | (cc & 0x3F);
    }
    out.push_back(code);
    i += 1 + static_cast<size_t>(extra);
  }
  return true;
}

// Empty lines are kept, so that positions in the result match line numbers in the source. A final
// newline adds no extra line, and empty text gives none.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) {
    // The files are read in binary, so a source saved with CR LF still has its CR here; left in,
    // it would break the exact width checks of the font and the credits.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Picks the glyphs that must leave row 16 blank. The codes between the two upper ranges, 0x9B to
// 0x9F, are currency signs and the florin, and are not held to that.
bool IsLetterDigitOrPunctuation(int code) {
  // ASCII 33..126 and the accented letters of the upper half.
  return (code >= 33 && code <= 126) || (code >= 0x80 && code <= 0x9A) || (code >= 0xA0 && code <= 0xA5);
}

}  // namespace

// The rules are static, so the returned reference, whose address PictureRule::colours keeps, stays
// valid for the whole run. `frame` matters for the hen alone.
const ColourRule& ColourRuleFor(const std::string& name, int frame, RefuseFn refuse) {
  // Each rule pairs its predicate with a text that is printed when the predicate fails; nothing
  // ties the two together but this line.
  static const ColourRule kLogo{LogoAllowed, "1 to 12", {}};
  // A required index must also pass the predicate, or be the picture's key, for any picture to
  // satisfy the rule. NestAllowed names 67 outright; 68 and 70 have to pass as warm colours.
  static const ColourRule kNest{NestAllowed, "warm cube colours, 67, greys, 251", {67, 68, 70}};
  static const ColourRule kEgg{EggAllowed, "2, 3, 6, 9, 16 to 30, 243 to 247, 252", {}};
  static const ColourRule kFriedEgg{FriedEggAllowed, "greys, 251 and cube yellows", {}};
  static const ColourRule kHen{HenAllowed, "warm cube colours, 67, greys, 251, 249", {67, 68, 70}};
  // The flap's open beak shows its throat (248).
  static const ColourRule kHenFlap{HenFlapAllowed, "warm cube colours, 67, greys, 251, 248, 249", {67, 68, 70}};
  static const ColourRule kLetters{LetterAllowed, "6, 18, 20, 23, 25, 245, 246", {}};
  if (name == "logo") return kLogo;
  if (name == "nest" || name == "tuft") return kNest;
  if (name == "egg") return kEgg;
  if (name == "fried_egg") return kFriedEgg;
  if (name == "hen") return frame == 2 ? kHenFlap : kHen;
  if (name == "big_font") return kLetters;
  // RefuseFn is a plain pointer that does not promise to exit, so the function still needs a value
  // to return after it.
  refuse("manifest", "no colour rule for a picture named " + name);
  return kLogo;
}

// Needs rule.cells above 0, since it divides by it, and a pixel vector of width * height;
// AddPictures calls it after both have been checked. With a width of 320 and 40 cells, a cell is 8
// wide and the columns looked at are 7, 15, 23 and so on.
void CheckCellColumns(const PictureRule& rule, const std::vector<uint8_t>& pixels, RefuseFn refuse) {
  const int cell = rule.width / rule.cells;
  for (int l = 0; l < rule.cells; ++l) {
    const int x = cell * l + cell - 1;
    for (int y = 0; y < rule.height; ++y) {
      if (pixels[static_cast<size_t>(y * rule.width + x)] != rule.key) {
        refuse(rule.name, "column " + std::to_string(cell) + " of cell " + std::to_string(l + 1) +
                              " must hold only the key " + std::to_string(rule.key) + " (row " +
                              std::to_string(y + 1) + ")");
      }
    }
  }
}

// Works as a small state machine: `glyph` is the code being read and `rows` how many of its rows
// have come. Bytes are appended as they arrive, so the offset of a glyph is right only because the
// codes are forced into sequence.
std::vector<uint8_t> ParseSmallFont(const std::string& text, RefuseFn refuse) {
  const std::string asset = "small font";
  std::vector<uint8_t> font;
  int glyph = -1;
  // Starting at a full 16 lets the first header pass the test for an unfinished glyph before it,
  // and makes a row ahead of any header a refusal.
  int rows = 16;
  int line_number = 0;
  for (const std::string& line : SplitLines(text)) {
    ++line_number;
    const std::string where = "line " + std::to_string(line_number) + ": ";
    // Comments start with ';' because '#' is a set pixel.
    if (line.empty() || line[0] == ';' || line.find_first_not_of(" \t") == std::string::npos) continue;
    if (line.rfind("glyph 0x", 0) == 0) {
      if (rows != 16) refuse(asset, where + "glyph " + std::to_string(glyph) + " has fewer than 16 rows");
      // The prefix is 8 characters long, so the two hex digits stand at 8 and 9; whatever follows
      // them on the line is ignored.
      const int code = static_cast<int>(std::stoul(line.substr(8, 2), nullptr, 16));
      // Allows neither gaps, repeats nor a different order, which keeps glyph g at byte 16 * g.
      if (code != glyph + 1) refuse(asset, where + "glyphs must come in code order 0 to 255");
      glyph = code;
      rows = 0;
      continue;
    }
    if (line.size() != 8 || line.find_first_not_of("#.") != std::string::npos) {
      refuse(asset, where + "a pixel row is 8 characters of '#' and '.'");
    }
    if (glyph < 0 || rows >= 16) refuse(asset, where + "pixel row outside a glyph or a 17th row");
    uint8_t byte = 0;
    // The leftmost character becomes bit 7: "#......#" gives 0x80 | 0x01 = 0x81.
    for (int b = 0; b < 8; ++b) byte = static_cast<uint8_t>(byte | (line[static_cast<size_t>(b)] == '#' ? 0x80 >> b : 0));
    font.push_back(byte);
    ++rows;
  }
  // The last glyph has no header after it to notice missing rows, so its row count is tested here;
  // 256 * 16 = 4096.
  if (glyph != 255 || rows != 16 || font.size() != 4096) refuse(asset, "must hold 256 glyphs of 16 rows");
  // Rows count from 1 as in the messages, so row(255, 16) is the last byte, 4095. Usable only
  // after the size test above.
  auto row = [&](int g, int r) { return font[static_cast<size_t>(16 * g + r - 1)]; };
  for (int g : {0, 32, 255}) {
    for (int r = 1; r <= 16; ++r) {
      if (row(g, r) != 0) refuse(asset, "glyph " + std::to_string(g) + " must be empty");
    }
  }
  for (int g = 0; g < 256; ++g) {
    if (IsLetterDigitOrPunctuation(g) && row(g, 16) != 0) {
      refuse(asset, "row 16 of glyph " + std::to_string(g) + " must be blank (it separates credit lines)");
    }
  }
  // The opposite of the rule for letters: these three codes, 0xB0 to 0xB2, must have something in
  // their bottom row.
  for (int g = 176; g <= 178; ++g) {
    if (row(g, 16) == 0) refuse(asset, "row 16 of shade block " + std::to_string(g) + " must not be blank");
  }
  return font;
}

// Returns `line_count` lines of exactly `width` bytes each, which lets the caller use the width as
// the length byte of them all. Short lines are not padded, so the source must carry its own
// trailing spaces.
std::vector<std::vector<uint8_t>> ParseCredits(const std::string& text, int line_count, int width,
                                               RefuseFn refuse) {
  const std::string asset = "credits";
  std::vector<std::vector<uint8_t>> lines;
  int n = 0;
  for (const std::string& line : SplitLines(text)) {
    ++n;
    std::vector<uint32_t> codes;
    if (!DecodeUtf8(line, codes)) refuse(asset, "line " + std::to_string(n) + " is not valid UTF-8");
    // Counts decoded characters, not bytes: an accented letter takes two bytes in UTF-8 but one
    // place on the line.
    if (codes.size() != static_cast<size_t>(width)) {
      refuse(asset, "line " + std::to_string(n) + " has " + std::to_string(codes.size()) +
                        " characters; every line must have exactly " + std::to_string(width));
    }
    std::vector<uint8_t> bytes;
    for (uint32_t c : codes) {
      const int b = ToCp437(c);
      // Must come before the cast, which would turn -1 into 0xFF, a valid code.
      if (b < 0) refuse(asset, "line " + std::to_string(n) + " has a character outside code page 437");
      bytes.push_back(static_cast<uint8_t>(b));
    }
    lines.push_back(bytes);
  }
  if (lines.size() != static_cast<size_t>(line_count)) {
    refuse(asset, "must have " + std::to_string(line_count) + " lines, has " + std::to_string(lines.size()));
  }
  return lines;
}

// Checks each point by itself first and the whole order last. The order test alone would refuse
// any wrong list, but the earlier ones can say what is wrong with a point. Messages count points,
// not lines, as blank and '#' lines are skipped.
std::vector<std::array<int, 3>> ParseCubePoints(const std::string& text, int count, RefuseFn refuse) {
  const std::string asset = "cube points";
  std::vector<std::array<int, 3>> points;
  for (const std::string& line : SplitLines(text)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream in(line);
    std::array<int, 3> p{};
    if (!(in >> p[0] >> p[1] >> p[2])) refuse(asset, "each line holds three integers x y z");
    points.push_back(p);
  }
  if (points.size() != static_cast<size_t>(count)) refuse(asset, "must hold " + std::to_string(count) + " points");
  std::set<std::array<int, 3>> seen;
  for (size_t k = 0; k < points.size(); ++k) {
    const auto& p = points[k];
    int on_face = 0;
    for (int c : p) {
      if (c < -2 || c > 2) refuse(asset, "point " + std::to_string(k + 1) + " lies outside the cube");
      if (c == -2 || c == 2) ++on_face;
    }
    // A coordinate of -2 or 2 puts the point on a face, and two such faces meet in an edge: (2, 2,
    // 0) is on an edge, (2, 0, 0) is inside a face, and a corner counts three.
    if (on_face < 2) refuse(asset, "point " + std::to_string(k + 1) + " is not on an edge of the cube");
    if (!seen.insert(p).second) refuse(asset, "point " + std::to_string(k + 1) + " is listed twice");
  }
  // The stored order: top square's border, bottom square's, then the
  // vertical edges' inner points going round the corners at each height.
  std::vector<std::array<int, 3>> expected;
  // Each square gives two full rows of 5 and three pairs between them, 16 points, so both give 32.
  // The first point is (-2, 2, -2).
  for (int y : {2, -2}) {
    for (int z : {-2, 2}) {
      for (int x = -2; x <= 2; ++x) expected.push_back({x, y, z});
    }
    for (int z : {-1, 0, 1}) {
      expected.push_back({-2, y, z});
      expected.push_back({2, y, z});
    }
  }
  // Three heights of four corners add 12 and bring the total to 44. The pairs are x and z, and
  // neighbours in the list share a side of the cube.
  for (int y : {1, 0, -1}) {
    for (const auto& xz : {std::array<int, 2>{-2, -2}, {2, -2}, {2, 2}, {-2, 2}}) expected.push_back({xz[0], y, xz[1]});
  }
  // Also guards the loop below, which indexes `expected` by the position in `points`.
  if (expected.size() != points.size()) refuse(asset, "the cube's edges hold 44 points");
  for (size_t k = 0; k < points.size(); ++k) {
    if (points[k] != expected[k]) refuse(asset, "point " + std::to_string(k + 1) + " is out of the stored order");
  }
  return points;
}

// Checks the size and signature before anything else, as the rest reads at fixed offsets without
// bounds checks. Then come the header fields, the sample headers and at last each cell of the
// patterns, which needs to know from the headers which samples hold data.
void CheckModule(const std::string& m, const ModuleLayout& layout, RefuseFn refuse) {
  const std::string asset = "music module";
  // char may be signed, so without the cast a byte of 0x80 or more could turn negative and upset
  // the shifts and comparisons.
  auto byte = [&](size_t i) { return static_cast<uint8_t>(m[i]); };
  // Words are stored high byte first: 0x12, 0x34 reads as 0x1234.
  auto word = [&](size_t i) { return (static_cast<int>(byte(i)) << 8) | byte(i + 1); };
  const auto n = [](int v) { return std::to_string(v); };
  if (m.size() != static_cast<size_t>(layout.bytes)) {
    refuse(asset, "must be " + n(layout.bytes) + " bytes, is " + std::to_string(m.size()));
  }
  // A 31-sample module: title, sample headers, song length, restart, order
  // list, signature, then the patterns of 64 rows.
  if (layout.channels != 4 || m.compare(1080, 4, "M.K.") != 0) {
    refuse(asset, "must be a four-channel module with the signature M.K. at byte 1080");
  }
  // The offsets follow from the layout: a title of 20 bytes and 31 headers of 30 end at 950, where
  // the song length stands, followed by the restart at 951, 128 order entries at 952 and the
  // signature at 1080.
  if (byte(950) != layout.positions) refuse(asset, "the song must be " + n(layout.positions) + " order positions long");
  if (byte(951) != layout.restart) refuse(asset, "the restart position must be " + n(layout.restart));
  int highest = 0;
  // Scans all 128 entries, beyond the song length too, so an unused tail naming a higher pattern
  // raises the count as well.
  for (size_t i = 0; i < 128; ++i) highest = std::max<int>(highest, byte(952 + i));
  if (highest + 1 != layout.patterns) {
    refuse(asset, "the order list must use patterns 0 to " + n(layout.patterns - 1) + " (" + n(layout.patterns) +
                      " patterns)");
  }
  // A pattern is 64 rows of 4 channels of 4 bytes, 1024 in all, starting at 1084; ten of them
  // would end at 11324. This also keeps the cell loop below inside the module.
  if (1084 + 1024 * static_cast<size_t>(layout.patterns) + static_cast<size_t>(layout.sample_bytes) != m.size()) {
    refuse(asset, "the patterns and the sample data must fill the module exactly");
  }
  int used = 0;
  int sample_bytes = 0;
  // Indexed from 1 as the cells number their samples; 0 in a cell means no sample.
  bool non_empty[32] = {};
  for (int s = 0; s < 31; ++s) {
    const size_t h = 20 + 30 * static_cast<size_t>(s);
    // A header is a 22-byte name, then the length, counted in 16-bit words, which is why the sum
    // below doubles it. The volume is at byte 25.
    const int length = word(h + 22);
    if (length > 0) {
      ++used;
      non_empty[s + 1] = true;
      if (byte(h + 25) > 64) refuse(asset, "sample " + std::to_string(s + 1) + " has a volume above 64");
    }
    sample_bytes += 2 * length;
  }
  if (used != layout.samples) refuse(asset, "must have " + n(layout.samples) + " non-empty samples, has " + n(used));
  if (sample_bytes != layout.sample_bytes) {
    refuse(asset, "must hold " + n(layout.sample_bytes) + " bytes of sample data, holds " + n(sample_bytes));
  }
  bool speed_set = false;
  for (int p = 0; p < layout.patterns; ++p) {
    for (int row = 0; row < 64; ++row) {
      for (int ch = 0; ch < 4; ++ch) {
        // Cells run by channel within a row and by row within a pattern: pattern 1, row 2, channel
        // index 3 is at 1084 + 1024 + 32 + 12 = 2152.
        const size_t c = 1084 + 1024 * static_cast<size_t>(p) + 16 * static_cast<size_t>(row) + 4 * static_cast<size_t>(ch);
        // The sample number is split: its high four bits are in the first byte, its low four at
        // the top of the third. With 0x10 and 0x2C there, the sample is 0x12 = 18 and the effect
        // 0xC.
        const int sample = (byte(c) & 0xF0) | (byte(c + 2) >> 4);
        const int effect = byte(c + 2) & 0x0F;
        const int param = byte(c + 3);
        const std::string where = "pattern " + std::to_string(p) + " row " + std::to_string(row) +
                                  " channel " + std::to_string(ch + 1) + ": ";
        // The range test has to come first, as non_empty ends at 31.
        if (sample > 31 || (sample > 0 && !non_empty[sample])) refuse(asset, where + "uses an empty sample slot");
        if (effect == 0xC && param > 64) refuse(asset, where + "sets a volume above 64");
        // In this format a parameter of 0x20 or more to effect F sets the tempo in beats per
        // minute instead of the speed.
        if (effect == 0xF && (param == 0 || param >= 0x20)) refuse(asset, where + "may set the speed only (1 to 31)");
        // Effect 0 passes with any parameter: with 0 it does nothing, otherwise it is the
        // arpeggio.
        if (effect != 0 && effect != 0xC && effect != 0xF) {
          refuse(asset, where + "only the arpeggio, set-volume and set-speed effects are allowed");
        }
        // Any of the four channels may carry it.
        if (p == 0 && row == 0 && effect == 0xF && param == 4) speed_set = true;
      }
    }
  }
  if (!speed_set) refuse(asset, "the first row of pattern 0 must set speed 4");
}

}  // namespace assetgen
