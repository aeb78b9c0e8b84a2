// The asset build step: reads the editable sources under assets/, checks each
// against its own rules, and writes the constant arrays the intro links in.
// Any broken rule stops the build with a line naming the asset and the rule.
//
//   vorka-assets SOURCE_DIR OUTPUT.cpp
//   vorka-assets --gpl OUTPUT.gpl      (the palette for paint programs)
#include <png.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "asset_rules.h"
#include "palette_rule.h"

namespace assetgen {

namespace {

[[noreturn]] void Refuse(const std::string& asset, const std::string& rule) {
  std::fprintf(stderr, "vorka-assets: %s: %s\n", asset.c_str(), rule.c_str());
  std::exit(1);
}

struct Indexed {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
  std::vector<std::array<uint8_t, 3>> palette;
};

Indexed ReadIndexedPng(const std::string& path, const std::string& asset) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) Refuse(asset, "cannot open " + path);
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    std::fclose(f);
    Refuse(asset, "not a readable PNG: " + path);
  }
  png_init_io(png, f);
  png_read_info(png, info);
  Indexed img;
  img.width = static_cast<int>(png_get_image_width(png, info));
  img.height = static_cast<int>(png_get_image_height(png, info));
  if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE || png_get_bit_depth(png, info) != 8) {
    std::fclose(f);
    Refuse(asset, "must be an 8-bit indexed PNG");
  }
  png_colorp plte = nullptr;
  int count = 0;
  png_get_PLTE(png, info, &plte, &count);
  for (int i = 0; i < count; ++i) img.palette.push_back({plte[i].red, plte[i].green, plte[i].blue});
  img.pixels.resize(static_cast<size_t>(img.width) * static_cast<size_t>(img.height));
  std::vector<png_bytep> rows(static_cast<size_t>(img.height));
  for (int y = 0; y < img.height; ++y) rows[static_cast<size_t>(y)] = img.pixels.data() + y * img.width;
  png_read_image(png, rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return img;
}

std::string ReadText(const std::string& path, const std::string& asset) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Refuse(asset, "cannot open " + path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<uint8_t> CheckedPicture(const std::string& dir, const PictureRule& rule,
                                    const std::array<uint8_t, 768>& palette) {
  const Indexed img = ReadIndexedPng(dir + "/" + rule.file, rule.name);
  if (img.width != rule.width || img.height != rule.height) {
    Refuse(rule.name, "must be " + std::to_string(rule.width) + " x " + std::to_string(rule.height) +
                          ", is " + std::to_string(img.width) + " x " + std::to_string(img.height));
  }
  if (img.palette.size() != 256) Refuse(rule.name, "must carry the intro's 256-colour palette");
  for (int i = 0; i < 256; ++i) {
    for (int c = 0; c < 3; ++c) {
      if (img.palette[static_cast<size_t>(i)][static_cast<size_t>(c)] != palette[static_cast<size_t>(3 * i + c)]) {
        Refuse(rule.name, "palette entry " + std::to_string(i) + " differs from the intro's palette");
      }
    }
  }
  for (size_t i = 0; i < img.pixels.size(); ++i) {
    const uint8_t v = img.pixels[i];
    if (v == rule.key) continue;
    if (!rule.allowed(v, palette)) {
      const int x = static_cast<int>(i % static_cast<size_t>(img.width));
      const int y = static_cast<int>(i / static_cast<size_t>(img.width));
      Refuse(rule.name, "index " + std::to_string(v) + " at (" + std::to_string(x) + ", " +
                            std::to_string(y) + ") is not allowed (" + rule.allowed_text + ")");
    }
  }
  for (uint8_t must : rule.required) {
    bool found = false;
    for (uint8_t v : img.pixels) found = found || v == must;
    if (!found) Refuse(rule.name, "must contain pixels of index " + std::to_string(must));
  }
  return img.pixels;
}

void EmitBytes(std::ostream& out, const std::vector<uint8_t>& bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    out << (i % 20 == 0 ? "\n   " : "") << ' ' << static_cast<int>(bytes[i]) << ',';
  }
  out << '\n';
}

int WriteGpl(const std::string& path) {
  const auto palette = StoredPalette();
  std::ofstream out(path);
  out << "GIMP Palette\nName: VORKA\nColumns: 16\n#\n";
  for (int i = 0; i < 256; ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "%3d %3d %3d\tentry %d\n", palette[static_cast<size_t>(3 * i)],
                  palette[static_cast<size_t>(3 * i + 1)], palette[static_cast<size_t>(3 * i + 2)], i);
    out << line;
  }
  return out ? 0 : 1;
}

}  // namespace

int Main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--gpl") return WriteGpl(argv[2]);
  if (argc != 3) {
    std::fprintf(stderr, "usage: vorka-assets SOURCE_DIR OUTPUT.cpp | --gpl OUTPUT.gpl\n");
    return 64;
  }
  const std::string dir = argv[1];
  const auto palette = StoredPalette();

  std::vector<uint8_t> block;
  for (const PictureRule& rule : PictureRules()) {
    const auto pixels = CheckedPicture(dir, rule, palette);
    if (rule.cells > 0) CheckCellColumns(rule, pixels, Refuse);
    block.insert(block.end(), pixels.begin(), pixels.end());
  }
  const auto font = ParseSmallFont(ReadText(dir + "/font/smallfont.txt", "small font"), Refuse);
  block.insert(block.end(), font.begin(), font.end());

  const auto credits = ParseCredits(ReadText(dir + "/credits/credits.txt", "credits"), Refuse);
  const auto points = ParseCubePoints(ReadText(dir + "/cube_points.txt", "cube points"), Refuse);
  const std::string module = ReadText(dir + "/music/vorka.mod", "music module");
  CheckModule(module, Refuse);

  std::ostringstream out;
  out << "// Generated by vorka-assets from assets/; edit the sources, not this file.\n"
         "#include \"assets/stored_data.h\"\n\nnamespace assets::stored {\n\n";
  out << "const uint8_t kPalette[768] = {";
  EmitBytes(out, std::vector<uint8_t>(palette.begin(), palette.end()));
  out << "};\n\nconst uint8_t kPictureBlock[kPictureBlockBytes] = {";
  EmitBytes(out, block);
  out << "};\n\nconst uint8_t kCreditsText[52][31] = {\n";
  for (const auto& line : credits) {
    std::vector<uint8_t> bytes{30};
    bytes.insert(bytes.end(), line.begin(), line.end());
    out << "  {";
    EmitBytes(out, bytes);
    out << "  },\n";
  }
  out << "};\n\nconst float kCubeEdgePoints[44][3] = {\n";
  for (const auto& p : points) out << "  {" << p[0] << ".0f, " << p[1] << ".0f, " << p[2] << ".0f},\n";
  out << "};\n\nconst uint8_t kMusicModule[19894] = {";
  EmitBytes(out, std::vector<uint8_t>(module.begin(), module.end()));
  out << "};\n\n}  // namespace assets::stored\n";

  const std::string text = out.str();
  // Only rewrite when changed, so an unchanged asset set rebuilds nothing.
  std::ifstream old(argv[2], std::ios::binary);
  std::stringstream old_text;
  if (old) old_text << old.rdbuf();
  if (old_text.str() != text) {
    std::ofstream file(argv[2], std::ios::binary);
    file << text;
    if (!file) Refuse("output", std::string("cannot write ") + argv[2]);
  }
  return 0;
}

}  // namespace assetgen

int main(int argc, char** argv) { return assetgen::Main(argc, argv); }
