// The asset build step: reads the editable sources under assets/, checks each
// against its own rules, and writes the constant arrays the intro links in.
// Any broken rule stops the build with a line naming the asset and the rule.
//
//   vorka-assets SOURCE_DIR OUTPUT.cpp OUTPUT.h
//   vorka-assets --gpl OUTPUT.gpl      (the palette for paint programs)
//
// The header holds the geometry of assets/manifest.txt (sizes, keys, counts,
// offsets in the stored block) for the intro's code.
#include <png.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "asset_rules.h"
#include "manifest.h"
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
    if (!rule.colours->allowed(v, palette)) {
      const int x = static_cast<int>(i % static_cast<size_t>(img.width));
      const int y = static_cast<int>(i / static_cast<size_t>(img.width));
      Refuse(rule.name, "index " + std::to_string(v) + " at (" + std::to_string(x) + ", " +
                            std::to_string(y) + ") is not allowed (" + rule.colours->allowed_text + ")");
    }
  }
  for (uint8_t must : rule.colours->required) {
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


// "fried_egg" -> "FriedEgg": how the generated names spell an asset.
std::string CodeName(const std::string& name) {
  std::string out;
  bool upper = true;
  for (char c : name) {
    if (c == '_') {
      upper = true;
      continue;
    }
    out += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    upper = false;
  }
  return out;
}

// Writes `text` to `path` only when it differs, so an unchanged asset set
// rebuilds nothing.
void WriteIfChanged(const std::string& path, const std::string& text) {
  std::ifstream old(path, std::ios::binary);
  std::stringstream old_text;
  if (old) old_text << old.rdbuf();
  if (old && old_text.str() == text) return;
  std::ofstream file(path, std::ios::binary);
  file << text;
  if (!file) Refuse("output", "cannot write " + path);
}

}  // namespace

int Main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--gpl") return WriteGpl(argv[2]);
  if (argc != 4) {
    std::fprintf(stderr, "usage: vorka-assets SOURCE_DIR OUTPUT.cpp OUTPUT.h | --gpl OUTPUT.gpl\n");
    return 64;
  }
  const std::string dir = argv[1];
  const auto palette = StoredPalette();
  const auto manifest = ParseManifest(ReadText(dir + "/manifest.txt", "manifest"), Refuse);

  // The pictures and the letter sheet, then the font, in one block.
  std::ostringstream geometry;
  std::vector<uint8_t> block;
  for (const ManifestEntry& e : manifest) {
    if (e.kind != "picture" && e.kind != "sheet") continue;
    const int frames = e.IntOr("frames", 1, Refuse);
    const std::string code = CodeName(e.name);
    geometry << "constexpr PictureSize k" << code << "Size{" << e.Int("width", Refuse) << ", "
             << e.Int("height", Refuse) << "};\n"
             << "constexpr uint8_t k" << code << "Key = " << e.Int("key", Refuse) << ";\n"
             << "constexpr std::size_t kStored" << code << " = " << block.size() << ";\n";
    if (frames > 1) geometry << "constexpr int k" << code << "FrameCount = " << frames << ";\n";
    for (int f = 1; f <= frames; ++f) {
      PictureRule rule{e.name, e.Text("file", Refuse), e.Int("width", Refuse), e.Int("height", Refuse),
                       static_cast<uint8_t>(e.Int("key", Refuse)), &ColourRuleFor(e.name, f, Refuse),
                       e.IntOr("cells", 0, Refuse)};
      if (frames > 1) {
        char file[256];
        std::snprintf(file, sizeof file, rule.file.c_str(), f);
        rule.file = file;
        rule.name += " frame " + std::to_string(f);
      }
      const auto pixels = CheckedPicture(dir, rule, palette);
      if (rule.cells > 0) CheckCellColumns(rule, pixels, Refuse);
      block.insert(block.end(), pixels.begin(), pixels.end());
    }
    if (e.kind == "sheet") {
      geometry << "constexpr int k" << code << "Cells = " << e.Int("cells", Refuse) << ";\n"
               << "constexpr int k" << code << "Cell = " << e.Int("width", Refuse) / e.Int("cells", Refuse) << ";\n";
    }
  }
  const ManifestEntry& font_entry = OnlyOfKind(manifest, "font", Refuse);
  if (font_entry.Int("glyphs", Refuse) != 256 || font_entry.Int("rows", Refuse) != 16) {
    Refuse("manifest", "the small font is a code page 437 set of 256 glyphs of 16 rows");
  }
  const auto font = ParseSmallFont(ReadText(dir + "/" + font_entry.Text("file", Refuse), "small font"), Refuse);
  geometry << "constexpr std::size_t kStoredSmallFont = " << block.size() << ";\n"
           << "constexpr int kSmallFontBytes = " << font.size() << ";\n";
  block.insert(block.end(), font.begin(), font.end());

  const ManifestEntry& credits_entry = OnlyOfKind(manifest, "credits", Refuse);
  const int credit_lines = credits_entry.Int("lines", Refuse);
  const int credit_width = credits_entry.Int("width", Refuse);
  const auto credits = ParseCredits(ReadText(dir + "/" + credits_entry.Text("file", Refuse), "credits"),
                                    credit_lines, credit_width, Refuse);
  const ManifestEntry& points_entry = OnlyOfKind(manifest, "points", Refuse);
  const int point_count = points_entry.Int("count", Refuse);
  const auto points =
      ParseCubePoints(ReadText(dir + "/" + points_entry.Text("file", Refuse), "cube points"), point_count, Refuse);
  const ManifestEntry& module_entry = OnlyOfKind(manifest, "module", Refuse);
  const ModuleLayout layout{module_entry.Int("bytes", Refuse),    module_entry.Int("positions", Refuse),
                            module_entry.Int("restart", Refuse),  module_entry.Int("patterns", Refuse),
                            module_entry.Int("channels", Refuse), module_entry.Int("samples", Refuse),
                            module_entry.Int("sample_bytes", Refuse)};
  const std::string module = ReadText(dir + "/" + module_entry.Text("file", Refuse), "music module");
  CheckModule(module, layout, Refuse);
  geometry << "constexpr int kCreditLines = " << credit_lines << ";\n"
           << "constexpr int kCreditWidth = " << credit_width << ";\n"
           << "constexpr int kCubePoints = " << point_count << ";\n"
           << "constexpr std::size_t kMusicModuleBytes = " << module.size() << ";\n"
           << "constexpr std::size_t kPictureBlockBytes = " << block.size() << ";\n";

  std::ostringstream header;
  header << "#pragma once\n"
            "// Generated by vorka-assets from assets/manifest.txt and the sources it names;\n"
            "// edit those, not this file. The stored data and its geometry.\n"
            "#include <cstddef>\n#include <cstdint>\n\nnamespace assets {\n\n"
            "struct PictureSize {\n  int width;\n  int height;\n"
            "  constexpr int bytes() const { return width * height; }\n};\n\n"
         << geometry.str()
         << "\nnamespace stored {\n\n"
            "extern const uint8_t kPalette[768];  // 8-bit components\n"
            "// The pictures, the letter sheet and the font, row by row, one after another.\n"
            "extern const uint8_t kPictureBlock[kPictureBlockBytes];\n"
            "extern const uint8_t kCreditsText[kCreditLines][kCreditWidth + 1];  // a length byte, then the characters\n"
            "extern const float kCubeEdgePoints[kCubePoints][3];\n"
            "extern const uint8_t kMusicModule[kMusicModuleBytes];\n\n"
            "}  // namespace stored\n\n}  // namespace assets\n";

  std::ostringstream out;
  out << "// Generated by vorka-assets from assets/; edit the sources, not this file.\n"
         "#include \"assets/stored_data.h\"\n\nnamespace assets::stored {\n\n";
  out << "const uint8_t kPalette[768] = {";
  EmitBytes(out, std::vector<uint8_t>(palette.begin(), palette.end()));
  out << "};\n\nconst uint8_t kPictureBlock[kPictureBlockBytes] = {";
  EmitBytes(out, block);
  out << "};\n\nconst uint8_t kCreditsText[kCreditLines][kCreditWidth + 1] = {\n";
  for (const auto& line : credits) {
    std::vector<uint8_t> bytes(line.size() + 1, static_cast<uint8_t>(credit_width));
    std::copy(line.begin(), line.end(), bytes.begin() + 1);
    out << "  {";
    EmitBytes(out, bytes);
    out << "  },\n";
  }
  out << "};\n\nconst float kCubeEdgePoints[kCubePoints][3] = {\n";
  for (const auto& p : points) out << "  {" << p[0] << ".0f, " << p[1] << ".0f, " << p[2] << ".0f},\n";
  out << "};\n\nconst uint8_t kMusicModule[kMusicModuleBytes] = {";
  EmitBytes(out, std::vector<uint8_t>(module.begin(), module.end()));
  out << "};\n\n}  // namespace assets::stored\n";

  WriteIfChanged(argv[3], header.str());
  WriteIfChanged(argv[2], out.str());
  return 0;
}

}  // namespace assetgen

int main(int argc, char** argv) { return assetgen::Main(argc, argv); }
