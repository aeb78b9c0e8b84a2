// The asset build step: reads the editable sources under assets/, checks each
// against its own rules, and writes the constant arrays the intro links in.
// Any broken rule stops the build with a line naming the asset and the rule.
//
//   vorka-assets SOURCE_DIR OUTPUT.cpp OUTPUT.h
//   vorka-assets --gpl OUTPUT.gpl      (the palette for paint programs)
//
// The header holds the geometry of assets/manifest.txt (sizes, keys, counts,
// offsets in the stored block) for the intro's code.
#include <lzma.h>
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
#include "assets/packed/unpack.h"
#include "manifest.h"
#include "palette_rule.h"

namespace assetgen {

namespace {

// Handed to the parsers and the manifest code as their RefuseFn. It ends the process with status
// 1, so callers go on without handling errors, and Main reads and checks everything before it
// writes, so a broken source leaves the earlier outputs as they were.
[[noreturn]] void Refuse(const std::string& asset, const std::string& rule) {
  std::fprintf(stderr, "vorka-assets: %s: %s\n", asset.c_str(), rule.c_str());
  std::exit(1);
}

// One byte per pixel, row after row without padding, so pixel (x, y) is at y * width + x. The
// palette has as many entries as the file carries, which may be fewer than 256.
struct Indexed {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
  std::vector<std::array<uint8_t, 3>> palette;
};

// Returns indices, not colours, since the intro stores pictures that way. Errors inside libpng
// jump back to the setjmp below; the early exits release little because Refuse ends the process.
Indexed ReadIndexedPng(const std::string& path, const std::string& asset) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) Refuse(asset, "cannot open " + path);
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // setjmp returns 0 when first called and nonzero when libpng reports an error by jumping here,
  // so it must stand ahead of the first call that reads the file.
  if (setjmp(png_jmpbuf(png))) {
    std::fclose(f);
    Refuse(asset, "not a readable PNG: " + path);
  }
  png_init_io(png, f);
  png_read_info(png, info);
  Indexed img;
  img.width = static_cast<int>(png_get_image_width(png, info));
  img.height = static_cast<int>(png_get_image_height(png, info));
  // Indexed files of 1, 2 or 4 bits pack several pixels into a byte, while the row pointers below
  // count on one byte for each.
  if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE || png_get_bit_depth(png, info) != 8) {
    std::fclose(f);
    Refuse(asset, "must be an 8-bit indexed PNG");
  }
  png_colorp plte = nullptr;
  int count = 0;
  // `plte` points into libpng's own info structure, so its entries are copied before that is
  // destroyed.
  png_get_PLTE(png, info, &plte, &count);
  for (int i = 0; i < count; ++i) img.palette.push_back({plte[i].red, plte[i].green, plte[i].blue});
  img.pixels.resize(static_cast<size_t>(img.width) * static_cast<size_t>(img.height));
  std::vector<png_bytep> rows(static_cast<size_t>(img.height));
  // The rows point into the single pixel buffer, so it must have its final size before this and
  // must not be resized until the image is read.
  for (int y = 0; y < img.height; ++y) rows[static_cast<size_t>(y)] = img.pixels.data() + y * img.width;
  png_read_image(png, rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return img;
}

// Binary mode matters because the music module comes through here too: text mode on Windows would
// alter line ends within its data. SplitLines deals with the CRs that text sources keep as a
// result.
std::string ReadText(const std::string& path, const std::string& asset) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Refuse(asset, "cannot open " + path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Checks go from size to palette to colours, each relying on the one before. The palette has to
// match entry for entry because what is returned, and stored, is bare indices, which would show
// other colours under another palette.
std::vector<uint8_t> CheckedPicture(const std::string& dir, const PictureRule& rule,
                                    const Palette& palette) {
  const Indexed img = ReadIndexedPng(dir + "/" + rule.file, rule.name);
  if (img.width != rule.width || img.height != rule.height) {
    Refuse(rule.name, "must be " + std::to_string(rule.width) + " x " + std::to_string(rule.height) +
                          ", is " + std::to_string(img.width) + " x " + std::to_string(img.height));
  }
  // Comes before the loop, which reads 256 entries without looking at the count.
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
    // The key is always permitted, so the colour rules need not list it.
    if (v == rule.key) continue;
    if (!rule.colours->allowed(v, palette)) {
      // Turns the offset back into a position for the message: offset 645 in a picture 320 wide is
      // (5, 2).
      const int x = static_cast<int>(i % static_cast<size_t>(img.width));
      const int y = static_cast<int>(i / static_cast<size_t>(img.width));
      Refuse(rule.name, "index " + std::to_string(v) + " at (" + std::to_string(x) + ", " +
                            std::to_string(y) + ") is not allowed (" + rule.colours->allowed_text + ")");
    }
  }
  // Catches a picture that uses permitted colours but lacks ones it must show. The search covers
  // the whole frame, so each frame has to contain them by itself.
  for (uint8_t must : rule.colours->required) {
    bool found = false;
    for (uint8_t v : img.pixels) found = found || v == must;
    if (!found) Refuse(rule.name, "must contain pixels of index " + std::to_string(must));
  }
  return img.pixels;
}

// Writes 20 numbers to a line with a comma after each, the last included, which a C++ initialiser
// list accepts.
void EmitBytes(std::ostream& out, const std::vector<uint8_t>& bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    out << (i % 20 == 0 ? "\n   " : "") << ' ' << static_cast<int>(bytes[i]) << ',';
  }
  out << '\n';
}

// Writes the same StoredPalette that CheckedPicture compares against, so a picture drawn with this
// file has the entries in the expected order. The result becomes the exit status: 1 when the file
// could not be opened or written.
int WriteGpl(const std::string& path) {
  const auto palette = StoredPalette();
  std::ofstream out(path);
  out << "GIMP Palette\nName: VORKA\nColumns: 16\n#\n";
  for (int i = 0; i < 256; ++i) {
    char line[64];
    // The tab separates the colour from its name, which carries the index so that it can be seen
    // in the paint program.
    std::snprintf(line, sizeof line, "%3d %3d %3d\tentry %d\n", palette[static_cast<size_t>(3 * i)],
                  palette[static_cast<size_t>(3 * i + 1)], palette[static_cast<size_t>(3 * i + 2)], i);
    out << line;
  }
  return out ? 0 : 1;
}


// The pieces packed as one raw LZMA2 stream, with the settings that make it
// smallest; refused unless the intro's own unpacking gives them back exactly.
std::vector<uint8_t> Pack(const std::vector<const std::vector<uint8_t>*>& pieces, bool damage) {
  std::vector<uint8_t> all;
  for (const auto* p : pieces) all.insert(all.end(), p->begin(), p->end());
  std::vector<uint8_t> best;
  // Tries all 15 pairs of lc and pb and keeps the shortest result, the earlier one on a tie. lp
  // stays at 0 because LZMA2 allows lc + lp to be at most 4.
  for (uint32_t lc = 0; lc <= 4; ++lc) {
    for (uint32_t pb = 0; pb <= 2; ++pb) {
      lzma_options_lzma options{};
      // Fills in the whole structure, so the fields set by hand have to come after it.
      lzma_lzma_preset(&options, 9 | LZMA_PRESET_EXTREME);
      // A raw stream does not record its dictionary size, so the unpacking side must use this same
      // constant. lc, lp and pb need no such agreement, as LZMA2 writes them into its chunks.
      options.dict_size = assets::packed::kDictionaryBytes;
      options.lc = lc;
      options.lp = 0;
      options.pb = pb;
      const lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
      // The encoder writes into a buffer of fixed size and fails if it runs out, hence half as
      // much again plus 1024 bytes for data that does not shrink; 200000 bytes get 301024.
      std::vector<uint8_t> out(all.size() + all.size() / 2 + 1024);
      std::size_t size = 0;
      if (lzma_raw_buffer_encode(filters, nullptr, all.data(), all.size(), out.data(), &size, out.size()) != LZMA_OK) {
        Refuse("packed data", "the compressor failed");
      }
      out.resize(size);
      if (best.empty() || out.size() < best.size()) best = out;
    }
  }
  // XOR with a nonzero value is sure to change the byte. It happens ahead of the round trip, so
  // the checks below see the spoiled stream.
  if (damage) best[best.size() / 2] ^= 0x55;
  std::vector<std::vector<uint8_t>> back;
  std::vector<assets::packed::Piece> targets;
  back.reserve(pieces.size());
  for (const auto* p : pieces) {
    // The stream is one run of bytes with no marks between pieces; the sizes given here are what
    // divides it again. The targets point into these buffers, so none may be resized before the
    // comparison.
    back.emplace_back(p->size());
    targets.push_back({back.back().data(), back.back().size()});
  }
  const bool whole = assets::packed::Unpack(best.data(), best.size(), targets.data(), static_cast<int>(targets.size()));
  // Skipped when unpacking failed, as the buffers then hold nothing worth comparing; the line
  // after the loop reports that case.
  for (std::size_t i = 0; whole && i < pieces.size(); ++i) {
    if (back[i] != *pieces[i]) {
      Refuse("packed data", "piece " + std::to_string(i + 1) + " does not come back as it went in");
    }
  }
  if (!whole) Refuse("packed data", "does not unpack to the stored data");
  return best;
}

// "fried_egg" -> "FriedEgg": how the generated names spell an asset.
std::string CodeName(const std::string& name) {
  std::string out;
  // Starts true so that the first letter is raised like one that follows an underscore.
  bool upper = true;
  for (char c : name) {
    if (c == '_') {
      upper = true;
      continue;
    }
    // toupper is undefined for negative values, which a signed char can hold, hence the cast.
    out += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    upper = false;
  }
  return out;
}

// Writes `text` to `path` only when it differs, so an unchanged asset set
// rebuilds nothing.
void WriteIfChanged(const std::string& path, const std::string& text) {
  // A file that does not exist yet fails to open, which skips the comparison and leads to the
  // write. Both sides use binary mode, so the comparison is byte for byte and line ends stay as
  // generated.
  std::ifstream old(path, std::ios::binary);
  std::stringstream old_text;
  if (old) old_text << old.rdbuf();
  if (old && old_text.str() == text) return;
  std::ofstream file(path, std::ios::binary);
  file << text;
  if (!file) Refuse("output", "cannot write " + path);
}

// What the command line asks for.
struct Request {
  bool packed = false;         // the size build's form
  bool damage_packed = false;  // spoil the packed stream before its round trip, so a test can see the refusal
  std::string source_dir, cpp_path, header_path;
};

// Everything the intro stores, checked, in its stored form.
struct StoredData {
  std::ostringstream geometry;  // the header's constants, in manifest order
  std::vector<uint8_t> palette;
  std::vector<uint8_t> block;    // the pictures, the letter sheet, then the font
  std::vector<uint8_t> credits;  // per line a length byte, then the characters
  // Kept as integers because the two output forms differ: PlainData prints them as floats,
  // PackedStream turns them into signed bytes.
  std::vector<std::array<int, 3>> cube_points;
  std::vector<uint8_t> module;
  // PlainData needs it to cut `credits` back into lines.
  int credit_width = 0;
};

// Flags come first; each one taken moves argv on by one, so the three paths end up at argv[1] to
// argv[3] however many there were. Returns false when anything but exactly three arguments is
// left.
bool ParseRequest(int argc, char** argv, Request& request) {
  while (argc > 1 && std::string(argv[1]).rfind("--", 0) == 0) {
    const std::string flag = argv[1];
    if (flag == "--packed") {
      request.packed = true;
    } else if (flag == "--damage-packed") {
      // Damage makes sense only for a packed stream, so this flag turns packing on by itself.
      request.packed = request.damage_packed = true;
    } else {
      // An unknown flag stays in place and counts as an argument, so with the three paths after it
      // argc is 5 and the request is refused.
      break;
    }
    ++argv;
    --argc;
  }
  if (argc != 4) return false;
  request.source_dir = argv[1];
  request.cpp_path = argv[2];
  request.header_path = argv[3];
  return true;
}

// The pictures and the letter sheet, each frame checked against its rule.
void AddPictures(const std::string& dir, const std::vector<ManifestEntry>& manifest, StoredData& data) {
  // Appends frames to the block in manifest order and notes the offset of each picture before its
  // pixels go in. Reordering the manifest moves the offsets, but the header is generated from the
  // same run and follows.
  const Palette palette = StoredPalette();
  for (const ManifestEntry& e : manifest) {
    if (e.kind != "picture" && e.kind != "sheet") continue;
    const int frames = e.IntOr("frames", 1, Refuse);
    const std::string code = CodeName(e.name);
    // Has to run before the frame loop, while block.size() is still where this picture starts.
    // Further frames follow directly, so frame f begins (f - 1) * width * height bytes later.
    data.geometry << "constexpr PictureSize k" << code << "Size{" << e.Int("width", Refuse) << ", "
                  << e.Int("height", Refuse) << "};\n"
                  << "constexpr uint8_t k" << code << "Key = " << e.Int("key", Refuse) << ";\n"
                  << "constexpr std::size_t kStored" << code << " = " << data.block.size() << ";\n";
    if (frames > 1) data.geometry << "constexpr int k" << code << "FrameCount = " << frames << ";\n";
    for (int f = 1; f <= frames; ++f) {
      // Built anew for each frame because the colour rule can depend on it: the hen's frame 2
      // permits one more index.
      PictureRule rule{e.name, e.Text("file", Refuse), e.Int("width", Refuse), e.Int("height", Refuse),
                       static_cast<uint8_t>(e.Int("key", Refuse)), &ColourRuleFor(e.name, f, Refuse),
                       e.IntOr("cells", 0, Refuse)};
      if (frames > 1) {
        char file[256];
        // With several frames the manifest's file name is a printf pattern that takes the frame
        // number, in the way "bird_%d.png" gives "bird_2.png". A single picture's name is used as
        // it stands.
        std::snprintf(file, sizeof file, rule.file.c_str(), f);
        rule.file = file;
        rule.name += " frame " + std::to_string(f);
      }
      const auto pixels = CheckedPicture(dir, rule, palette);
      // CheckedPicture has confirmed the size by now, which CheckCellColumns needs for its
      // indexing.
      if (rule.cells > 0) CheckCellColumns(rule, pixels, Refuse);
      data.block.insert(data.block.end(), pixels.begin(), pixels.end());
    }
    if (e.kind == "sheet") {
      // The cell width includes the last column, which holds only the key.
      data.geometry << "constexpr int k" << code << "Cells = " << e.Int("cells", Refuse) << ";\n"
                    << "constexpr int k" << code << "Cell = " << e.Int("width", Refuse) / e.Int("cells", Refuse)
                    << ";\n";
    }
  }
}

// The small font, at the end of the picture block.
void AddSmallFont(const std::string& dir, const std::vector<ManifestEntry>& manifest, StoredData& data) {
  const ManifestEntry& entry = OnlyOfKind(manifest, "font", Refuse);
  // ParseSmallFont has these two numbers built in, so the manifest can confirm them but not change
  // them.
  if (entry.Int("glyphs", Refuse) != 256 || entry.Int("rows", Refuse) != 16) {
    Refuse("manifest", "the small font is a code page 437 set of 256 glyphs of 16 rows");
  }
  const auto font = ParseSmallFont(ReadText(dir + "/" + entry.Text("file", Refuse), "small font"), Refuse);
  // Taken before the insert below, when the block's size is still the font's offset.
  data.geometry << "constexpr std::size_t kStoredSmallFont = " << data.block.size() << ";\n"
                << "constexpr int kSmallFontBytes = " << font.size() << ";\n";
  data.block.insert(data.block.end(), font.begin(), font.end());
}

// The credits, the cube's points and the module, each checked against its layout.
void AddTextsAndModule(const std::string& dir, const std::vector<ManifestEntry>& manifest, StoredData& data) {
  // Has to run after the pictures and the font, because it writes kPictureBlockBytes from the
  // block's size and that must be final by then.
  const ManifestEntry& credits_entry = OnlyOfKind(manifest, "credits", Refuse);
  const int credit_lines = credits_entry.Int("lines", Refuse);
  data.credit_width = credits_entry.Int("width", Refuse);
  const auto credits = ParseCredits(ReadText(dir + "/" + credits_entry.Text("file", Refuse), "credits"),
                                    credit_lines, data.credit_width, Refuse);
  for (const auto& line : credits) {
    // ParseCredits has made every line exactly this wide, so one value serves them all; it must
    // fit in a byte, so the width may not exceed 255. A width of 40 makes 41 stored bytes a line.
    data.credits.push_back(static_cast<uint8_t>(data.credit_width));
    data.credits.insert(data.credits.end(), line.begin(), line.end());
  }
  const ManifestEntry& points_entry = OnlyOfKind(manifest, "points", Refuse);
  const int point_count = points_entry.Int("count", Refuse);
  data.cube_points =
      ParseCubePoints(ReadText(dir + "/" + points_entry.Text("file", Refuse), "cube points"), point_count, Refuse);
  const ManifestEntry& module_entry = OnlyOfKind(manifest, "module", Refuse);
  // The values go in by position and are all ints, so two in the wrong order would still compile;
  // keep them in the order of ModuleLayout's fields.
  const ModuleLayout layout{module_entry.Int("bytes", Refuse),    module_entry.Int("positions", Refuse),
                            module_entry.Int("restart", Refuse),  module_entry.Int("patterns", Refuse),
                            module_entry.Int("channels", Refuse), module_entry.Int("samples", Refuse),
                            module_entry.Int("sample_bytes", Refuse)};
  const std::string module = ReadText(dir + "/" + module_entry.Text("file", Refuse), "music module");
  CheckModule(module, layout, Refuse);
  // The text reader returned the module as a string of raw bytes; here it becomes the vector type
  // that EmitBytes and Pack take.
  data.module.assign(module.begin(), module.end());
  data.geometry << "constexpr int kCreditLines = " << credit_lines << ";\n"
                << "constexpr int kCreditWidth = " << data.credit_width << ";\n"
                << "constexpr int kCubePoints = " << point_count << ";\n"
                << "constexpr std::size_t kMusicModuleBytes = " << module.size() << ";\n"
                << "constexpr std::size_t kPictureBlockBytes = " << data.block.size() << ";\n";
}

// Runs the whole reading side. The three Add calls must keep this order: each extends the block or
// the geometry on the basis of what is already there.
StoredData ReadStoredData(const std::string& dir) {
  StoredData data;
  const auto palette = StoredPalette();
  data.palette.assign(palette.begin(), palette.end());
  const auto manifest = ParseManifest(ReadText(dir + "/manifest.txt", "manifest"), Refuse);
  AddPictures(dir, manifest, data);
  AddSmallFont(dir, manifest, data);
  AddTextsAndModule(dir, manifest, data);
  return data;
}

// The pieces in the order src/assets/packed/stored.cpp unpacks them; the cube's
// points as signed bytes.
std::vector<uint8_t> PackedStream(const StoredData& data, bool damage) {
  std::vector<uint8_t> cube_bytes;
  for (const auto& p : data.cube_points) {
    // Two's complement in one byte: -2 becomes 0xFE. The 44 points take 132 bytes, where floats
    // would take 528.
    for (int c : p) cube_bytes.push_back(static_cast<uint8_t>(static_cast<int8_t>(c)));
  }
  const std::vector<const std::vector<uint8_t>*> pieces = {&data.palette, &data.block, &data.credits, &data.module,
                                                           &cube_bytes};
  return Pack(pieces, damage);
}

// The header: the geometry, and the arrays as the intro reads them. Packed,
// they are filled before the program starts (src/assets/packed/stored.cpp).
std::string Header(const StoredData& data, const std::vector<uint8_t>* packed) {
  // Packed, the arrays are filled at run time and so cannot be const; in the plain form they are
  // constants.
  const char* qualifier = packed != nullptr ? "" : "const ";
  std::ostringstream header;
  // The geometry goes ahead of the stored namespace because the array declarations there take
  // their sizes from its constants.
  header << "#pragma once\n"
            "// Generated by vorka-assets from assets/manifest.txt and the sources it names;\n"
            "// edit those, not this file. The stored data and its geometry.\n"
            "#include <cstddef>\n#include <cstdint>\n\nnamespace assets {\n\n"
            "struct PictureSize {\n  int width;\n  int height;\n"
            "  constexpr int bytes() const { return width * height; }\n};\n\n"
         << data.geometry.str() << "\nnamespace stored {\n\n";
  // The stream's length goes into the header, so the header and the data file must come from the
  // same stream.
  if (packed != nullptr) {
    header << "// Kept packed in the program (raw LZMA2) and unpacked before it starts.\n"
           << "constexpr std::size_t kPackedBytes = " << packed->size() << ";\n"
           << "extern const uint8_t kPacked[kPackedBytes];\n\n";
  }
  header << "extern " << qualifier << "uint8_t kPalette[" << platform::kPaletteBytes << "];  // 8-bit components\n"
         << "// The pictures, the letter sheet and the font, row by row, one after another.\n"
         << "extern " << qualifier << "uint8_t kPictureBlock[kPictureBlockBytes];\n"
         << "extern " << qualifier
         << "uint8_t kCreditsText[kCreditLines][kCreditWidth + 1];  // a length byte, then the characters\n"
         << "extern " << qualifier << "float kCubeEdgePoints[kCubePoints][3];\n"
         << "extern " << qualifier << "uint8_t kMusicModule[kMusicModuleBytes];\n\n"
         << (packed != nullptr ? "// Unpacks them (done once before the program starts; again only to time it).\n"
                                 "void UnpackStoredData();\n\n"
                               : "")
         << "}  // namespace stored\n\n}  // namespace assets\n";
  return header.str();
}

// Defines just the stream; the arrays that the header declares are not defined in this output. Its
// include of the header is needed: the extern declaration there gives the const array external
// linkage.
std::string PackedData(const std::vector<uint8_t>& stream) {
  std::ostringstream out;
  out << "// Generated by vorka-assets from assets/; edit the sources, not this file.\n"
         "#include \"assets/stored_data.h\"\n\nnamespace assets::stored {\n\n"
         "const uint8_t kPacked[kPackedBytes] = {";
  EmitBytes(out, stream);
  out << "};\n\n}  // namespace assets::stored\n";
  return out.str();
}

// Defines the arrays that the header declares, with the same names and bounds; a change to one
// text needs the same change in Header. The include it writes gives these const arrays external
// linkage, which they would lack without the extern declarations.
std::string PlainData(const StoredData& data) {
  std::ostringstream out;
  out << "// Generated by vorka-assets from assets/; edit the sources, not this file.\n"
         "#include \"assets/stored_data.h\"\n\nnamespace assets::stored {\n\n"
         "const uint8_t kPalette[" << platform::kPaletteBytes << "] = {";
  EmitBytes(out, data.palette);
  out << "};\n\nconst uint8_t kPictureBlock[kPictureBlockBytes] = {";
  EmitBytes(out, data.block);
  out << "};\n\nconst uint8_t kCreditsText[kCreditLines][kCreditWidth + 1] = {\n";
  const auto line_bytes = static_cast<std::ptrdiff_t>(data.credit_width) + 1;
  // data.credits holds whole lines of width + 1 bytes, so the iterator lands exactly on the end.
  // Each line gets its own braces to match the two-dimensional array.
  for (auto line = data.credits.begin(); line != data.credits.end(); line += line_bytes) {
    out << "  {";
    EmitBytes(out, std::vector<uint8_t>(line, line + line_bytes));
    out << "  },\n";
  }
  out << "};\n\nconst float kCubeEdgePoints[kCubePoints][3] = {\n";
  // The coordinates are integers, so adding ".0f" makes them float literals: -2 becomes -2.0f.
  for (const auto& p : data.cube_points) out << "  {" << p[0] << ".0f, " << p[1] << ".0f, " << p[2] << ".0f},\n";
  out << "};\n\nconst uint8_t kMusicModule[kMusicModuleBytes] = {";
  EmitBytes(out, data.module);
  out << "};\n\n}  // namespace assets::stored\n";
  return out.str();
}

}  // namespace

// Returns 0 when done and 64 for a wrong command line; a broken rule never gets back here, since
// Refuse exits with 1.
int Main(int argc, char** argv) {
  // Handled before ParseRequest, which does not know this flag and would answer with the usage
  // text.
  if (argc == 3 && std::string(argv[1]) == "--gpl") return WriteGpl(argv[2]);
  Request request;
  if (!ParseRequest(argc, argv, request)) {
    std::fprintf(stderr, "usage: vorka-assets [--packed] SOURCE_DIR OUTPUT.cpp OUTPUT.h | --gpl OUTPUT.gpl\n");
    return 64;
  }
  // Everything is read and checked here, ahead of the first write.
  const StoredData data = ReadStoredData(request.source_dir);
  if (request.packed) {
    // Made once and used for both files, so that kPackedBytes matches the array. The round trip
    // inside Pack runs before either file is touched.
    const std::vector<uint8_t> stream = PackedStream(data, request.damage_packed);
    WriteIfChanged(request.header_path, Header(data, &stream));
    WriteIfChanged(request.cpp_path, PackedData(stream));
  } else {
    WriteIfChanged(request.header_path, Header(data, nullptr));
    WriteIfChanged(request.cpp_path, PlainData(data));
  }
  return 0;
}

}  // namespace assetgen

int main(int argc, char** argv) { return assetgen::Main(argc, argv); }
