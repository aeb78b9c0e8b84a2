// vorka-capture as a process: its exit codes, standard output, trace file,
// pictures (all, or --first to --last), sound file, its own usage (64) and
// output (74) errors, and --help.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "scaler/letterbox.h"
#include "scaler/scaler.h"
#include "sequencer/sequencer.h"
#include "support/harness.h"

namespace {

namespace fs = std::filesystem;
using harness::Slurp;
using harness::Lines;
using Result = harness::ProcessResult;

// Runs the tool in the current directory with `args` (shell words), with no
// shell between; its standard output and error go to files outside it.
Result Capture(const std::string& args) {
  std::vector<std::string> words = harness::Words(args);
  words.insert(words.begin(), VORKA_CAPTURE_PATH);
  return harness::RunProgram(words);
}

// The pictures, with their palettes, that a silent in-process run with seed
// 3 shows at the frames `wanted` picks: what the tool's files must hold.
using Shots = std::map<int64_t, std::pair<harness::Picture, std::vector<uint8_t>>>;
Shots InProcessPictures(const std::function<bool(int64_t)>& wanted) {
  Shots shots;
  platform::headless::Config config;
  config.seed = 3;
  config.no_sound = true;
  config.on_picture = [&](int64_t n, const uint8_t* screen, const uint8_t* palette) {
    if (wanted(n)) shots[n] = {harness::Copy(screen), std::vector<uint8_t>(palette, palette + platform::kPaletteBytes)};
  };
  harness::RunIntro(config);
  return shots;
}

#ifdef _WIN32
constexpr bool kPosix = false;
#else
constexpr bool kPosix = true;
#endif

std::set<std::string> Entries(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// A picture as the tool wrote it: 8-bit indexed, its palette and pixels, or
// 8-bit RGB (pixels 3 bytes each).
struct Png {
  bool ok = false;
  int width = 0, height = 0, bit_depth = 0, color_type = 0, palette_size = 0;
  std::vector<uint8_t> palette;  // 3 bytes per entry
  std::vector<uint8_t> pixels;
};

Png ReadPng(const std::string& path) {
  Png p;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return p;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    p.ok = false;
    return p;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  p.width = static_cast<int>(png_get_image_width(png, info));
  p.height = static_cast<int>(png_get_image_height(png, info));
  p.bit_depth = png_get_bit_depth(png, info);
  p.color_type = png_get_color_type(png, info);
  png_colorp colours = nullptr;
  int count = 0;
  if (png_get_PLTE(png, info, &colours, &count) != 0) {
    p.palette_size = count;
    for (int i = 0; i < count; ++i) p.palette.insert(p.palette.end(), {colours[i].red, colours[i].green, colours[i].blue});
  }
  if (p.width == 320 && p.height == 200 && p.bit_depth == 8 && p.color_type == PNG_COLOR_TYPE_PALETTE) {
    p.pixels.resize(64000);
    for (int y = 0; y < 200; ++y) png_read_row(png, p.pixels.data() + 320 * y, nullptr);
    png_read_end(png, nullptr);
    p.ok = true;
  } else if (p.bit_depth == 8 && p.color_type == PNG_COLOR_TYPE_RGB) {
    p.pixels.resize(static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height) * 3);
    for (int y = 0; y < p.height; ++y) png_read_row(png, p.pixels.data() + std::size_t{3} * p.width * y, nullptr);
    png_read_end(png, nullptr);
    p.ok = true;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return p;
}

uint32_t Le32(const std::string& s, std::size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(s[at + static_cast<std::size_t>(i)]);
  return v;
}
uint16_t Le16(const std::string& s, std::size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8);
}

const std::string kClosing(sequencer::kClosingLine);

TEST(CaptureProcess, NormalRunWritesOnlyTheConsoleAndATraceLikeTheInProcessRun) {
  harness::TempDir dir;
  const Result r = Capture("--seed 1 --trace trace.txt");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "Sound card detected successfully.\n" + kClosing + "\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"trace.txt"}));  // the module file is gone

  platform::headless::Config config;
  config.seed = 1;
  const harness::Run run = harness::RunIntro(config);
  EXPECT_EQ(Lines(Slurp("trace.txt")), run.trace);
  ASSERT_FALSE(run.trace.empty());
  EXPECT_EQ(run.trace.back().substr(run.trace.back().rfind(' ') + 1), "0");
}

TEST(CaptureProcess, ExitCodesAndTracesOfEarlyEnds) {
  struct Case {
    std::string args;
    std::string console_first;
    bool key;
  };
  const std::vector<Case> cases = {
      {"--seed 7 --key-at 0 --no-sound", "No sound card detected.", true},
      {"--seed 7 --key-at 2000", "Sound card detected successfully.", true},
      {"--key-at 123 --no-sound", "No sound card detected.", true},  // clock-seeded
  };
  for (const Case& c : cases) {
    harness::TempDir dir;
    const Result r = Capture(c.args + " --trace t");
    EXPECT_EQ(r.code, 0) << c.args;
    EXPECT_EQ(r.out, c.console_first + "\n" + kClosing + "\n") << c.args;
    EXPECT_EQ(r.err, "") << c.args;
    std::vector<std::string> events;
    for (const std::string& line : Lines(Slurp("t"))) {
      const auto second = line.find(' ', line.find(' ') + 1);
      const std::string event = line.substr(second + 1);
      if (event.rfind("file-", 0) != 0) events.push_back(event);
    }
    EXPECT_EQ(events, (std::vector<std::string>{"console " + c.console_first, "mode graphics", "key", "mode text",
                                                "console " + kClosing, "exit 0"}))
        << c.args;
    EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"t"})) << c.args;
  }
}

TEST(CaptureProcess, FramesAreIndexedPicturesOfPageZeroThroughThePalette) {
  harness::TempDir dir;
  const Shots want = InProcessPictures([](int64_t n) { return n >= 1500 && n <= 1503; });
  ASSERT_EQ(want.size(), 4u);

  const Result r = Capture("--seed 3 --no-sound --frames shots --first 1500 --last 1503");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(Entries("shots"), (std::set<std::string>{"001500.png", "001501.png", "001502.png", "001503.png"}));
  for (const auto& [n, picture] : want) {
    char name[32];
    std::snprintf(name, sizeof name, "shots/%06lld.png", static_cast<long long>(n));
    const Png png = ReadPng(name);
    ASSERT_TRUE(png.ok) << name << ": " << png.width << "x" << png.height << " depth " << png.bit_depth << " type "
                        << png.color_type;
    EXPECT_EQ(png.palette_size, 256) << name;
    EXPECT_EQ(png.pixels, picture.first) << name;
    std::vector<uint8_t> eight(platform::kPaletteBytes);
    for (int i = 0; i < platform::kPaletteBytes; ++i) eight[static_cast<std::size_t>(i)] = static_cast<uint8_t>((picture.second[static_cast<std::size_t>(i)] * 255 + 31) / 63);
    EXPECT_EQ(png.palette, eight) << name;
  }
}

// With --size, pictures are what the window shows at that size: the
// picture scaled on its own (every row), letterboxed in black, as RGB.
TEST(CaptureProcess, FramesAtASizeAreTheWindowsPictureInRgb) {
  harness::TempDir dir;
  // Consecutive pictures of the star field and the palette morph: each
  // differs from the one before in a part of its pixels or in its colours.
  const Shots want =
      InProcessPictures([](int64_t n) { return (n >= 1500 && n <= 1502) || (n >= 1700 && n <= 1701); });
  ASSERT_EQ(want.size(), 5u);

  for (const auto& [width, height] : {std::pair{640, 480}, std::pair{800, 480}, std::pair{640, 600}}) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const Result r = Capture("--seed 3 --no-sound --frames " + size + " --size " + size + " --first 1500 --last 1701");
    ASSERT_EQ(r.code, 0) << size << ": " << r.err;
    const scaler::Rect area = scaler::Letterbox(width, height);
    for (const auto& [n, picture] : want) {
      char name[32];
      std::snprintf(name, sizeof name, "/%06lld.png", static_cast<long long>(n));
      const Png png = ReadPng(size + name);
      ASSERT_TRUE(png.ok && png.color_type == PNG_COLOR_TYPE_RGB) << size << name;
      ASSERT_EQ(png.width, width);
      ASSERT_EQ(png.height, height);
      uint32_t colours[256];
      platform::PaletteToXrgb(picture.second.data(), colours);
      std::vector<uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
      scaler::SharpScaler scale;
      scale.Plan(area.width, area.height);
      bool changed[200];
      std::fill(changed, changed + 200, true);
      scale.Scale(picture.first.data(), colours, changed, pixels.data() + area.y * width + area.x, width);
      std::vector<uint8_t> rgb;
      for (const uint32_t p : pixels) rgb.insert(rgb.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)});
      EXPECT_TRUE(png.pixels == rgb) << size << name;
    }
  }
  // The raw size is the indexed picture, as without --size.
  ASSERT_EQ(Capture("--seed 3 --no-sound --frames raw --size 320x200 --first 1500 --last 1500").code, 0);
  const Png raw = ReadPng("raw/001500.png");
  ASSERT_TRUE(raw.ok);
  EXPECT_EQ(raw.color_type, PNG_COLOR_TYPE_PALETTE);
  EXPECT_EQ(raw.pixels, want.at(1500).first);
}

TEST(CaptureProcess, WithoutFirstAndLastEveryPictureIsWritten) {
  harness::TempDir dir;
  // A key before the first picture: one logo frame, then the 259 of the closing effect.
  const Result r = Capture("--seed 1 --no-sound --key-at 0 --frames all --last 100000");
  EXPECT_EQ(r.code, 0);
  std::set<std::string> want;
  for (int n = 1; n <= 2 + 259; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "%06d.png", n);
    want.insert(name);
  }
  EXPECT_EQ(Entries("all"), want);
  // The closing effect's second-to-last picture: only columns 159 and 160 of the middle line are white.
  const Png last = ReadPng("all/000261.png");
  ASSERT_TRUE(last.ok);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const bool white = (y == 99 || y == 100) && (x == 159 || x == 160);
      ASSERT_EQ(last.pixels[static_cast<std::size_t>(x + 320 * y)], white ? 255 : 0) << x << "," << y;
    }
  }
  EXPECT_EQ(std::vector<uint8_t>(last.palette.end() - 3, last.palette.end()), (std::vector<uint8_t>{255, 255, 255}));
}

TEST(CaptureProcess, SoundFileCoversTheWholeVirtualRun) {
  struct Case {
    std::string args;
    bool silent;
  };
  for (const Case& c : std::vector<Case>{{"--seed 1 --key-at 300", false}, {"--seed 1 --key-at 300 --no-sound", true}}) {
    harness::TempDir dir;
    const Result r = Capture(c.args + " --wav music.wav --trace t");
    ASSERT_EQ(r.code, 0) << c.args;
    const std::string wav = Slurp("music.wav");
    ASSERT_GE(wav.size(), 44u) << c.args;
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(Le32(wav, 4), wav.size() - 8);
    EXPECT_EQ(Le16(wav, 20), 1);       // PCM
    EXPECT_EQ(Le16(wav, 22), 2);       // stereo
    EXPECT_EQ(Le32(wav, 24), 44100u);  // frames per second
    EXPECT_EQ(Le32(wav, 28), 44100u * 4);
    EXPECT_EQ(Le16(wav, 32), 4);
    EXPECT_EQ(Le16(wav, 34), 16);
    EXPECT_EQ(wav.substr(36, 4), "data");
    EXPECT_EQ(Le32(wav, 40), wav.size() - 44);
    // As long as the virtual run: the exit's time in the trace.
    const std::string exit_line = Lines(Slurp("t")).back();
    const double ms = std::stod(exit_line.substr(exit_line.find(' ') + 1));
    const double frames = static_cast<double>(wav.size() - 44) / 4.0;
    EXPECT_NEAR(frames, ms * 44.1, 2.0) << c.args;
    bool any_sound = false;
    for (std::size_t i = 44; i + 1 < wav.size() && !any_sound; i += 2) any_sound = Le16(wav, i) != 0;
    EXPECT_EQ(any_sound, !c.silent) << c.args;
  }
}

TEST(CaptureProcess, UsageErrorsExit64WithOneLineAndRunNothing) {
  const std::vector<std::string> cases = {
      "--bogus",          "--seed",          "--seed x",        "--seed -1",        "--seed 4294967296",
      "--key-at -1",      "--key-at 1.5",    "--first 0",       "--last abc",       "--first 5 --last 4",
      "--frames",         "--trace ''",      "--wav",           "--seed 1 extra",   "-h",
      "--frames f --size 641x480",
  };
  for (const std::string& args : cases) {
    harness::TempDir dir;
    harness::ExpectUsageError(Capture(args), "vorka-capture", dir.path(), args);
  }
}

TEST(CaptureProcess, OutputErrorsExit74WithOneLineAndLeaveNoModuleFile) {
  struct Case {
    std::string file;    // a plain file made first in the directory
    std::string folder;  // a folder made first
    std::string args;
    bool intro_ran;      // the failure came after the intro started
  };
  const std::vector<Case> cases = {
      {"", "", "--trace missing/t.txt", false},
      {"", "", "--wav missing/m.wav", false},
      {"", "", "--frames missing/shots", false},
      {"plain", "", "--frames plain", false},
      {"", "", "--trace /dev/full --key-at 0", true},
      {"", "", "--wav /dev/full --key-at 0", true},
      // A directory where the third picture's file should go.
      {"", "shots/000003.png", "--frames shots", true},
  };
  for (const Case& c : cases) {
    if (!kPosix && c.args.find("/dev/") != std::string::npos) continue;  // a device Windows has not
    harness::TempDir dir;
    if (!c.file.empty()) std::ofstream(c.file).put('\0');
    if (!c.folder.empty()) fs::create_directories(c.folder);
    const std::set<std::string> before = Entries(dir.path());
    const Result r = Capture("--seed 1 " + c.args);
    EXPECT_EQ(r.code, 74) << c.args << ": " << r.err;
    EXPECT_EQ(Lines(r.err).size(), 1u) << c.args << ": " << r.err;
    EXPECT_EQ(r.err.rfind("vorka-capture: ", 0), 0u) << c.args << ": " << r.err;
    EXPECT_EQ(r.out.empty(), !c.intro_ran) << c.args << ": " << r.out;
    std::set<std::string> after = Entries(dir.path());
    after.erase("shots");
    std::set<std::string> expected = before;
    expected.erase("shots");
    EXPECT_EQ(after, expected) << c.args << ": nothing but the outputs asked for";
  }
  // The pictures before the failing one were written.
  harness::TempDir dir;
  fs::create_directories("shots/000003.png");
  Capture("--seed 1 --frames shots");
  EXPECT_EQ(Entries("shots"), (std::set<std::string>{"000001.png", "000002.png", "000003.png"}));
}

TEST(CaptureProcess, HelpListsEveryOptionAndRunsNothing) {
  harness::TempDir dir;
  const Result r = Capture("--help");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "");
  for (const char* option : {"--seed", "--key-at", "--no-sound", "--frames", "--first", "--last", "--trace", "--wav",
                             "--video", "--size", "--fps", "--quality", "--help"}) {
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
  }
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace

namespace {

#ifndef _WIN32  // shell quoting, ulimit and /dev/full

// The tool's own messages: arguments quoted on one line, the cause of every
// write failure, no half-written picture left, paths joined with one slash,
// plain digits for numbers, and only the first failure said.
TEST(CaptureProcess, MessagesQuoteNameTheCauseAndSayOnlyTheFirstFailure) {
  struct Case {
    std::string shell;   // shell commands run before the tool, in the same shell
    std::string args;    // shell words
    std::string out;     // where standard output goes ("" for a file)
    int code;
    std::string line;    // the whole of standard error ("NNNNNN" stands for the picture that failed)
  };
  const std::string limited = "ulimit -f 4; trap '' XFSZ;";  // files of at most 2 KiB (sh counts 512-byte blocks): EFBIG past that
  const std::vector<Case> cases = {
      {"", "--seed \"$(printf '1\\n2')\"", "", 64, "--seed wants a number from 0 to 4294967295, not '1\\n2' (see --help)"},
      {"", "--seed ' 5'", "", 64, "--seed wants a number from 0 to 4294967295, not ' 5' (see --help)"},
      {"", "--seed +5", "", 64, "--seed wants a number from 0 to 4294967295, not '+5' (see --help)"},
      {"", "--key-at \"$(printf '\\t7')\"", "", 64, "--key-at wants a picture number of 0 or more, not '\\t7' (see --help)"},
      {"", "--key-at -0", "", 64, "--key-at wants a picture number of 0 or more, not '-0' (see --help)"},
      {"", "--last \"$(printf '9\\033[2J')\"", "", 64, "--last wants a picture number of 1 or more, not '9\\x1b[2J' (see --help)"},
      {"", "\"$(printf -- '--\\377')\"", "", 64, "unknown option '--\\xff' (see --help)"},
      {"", "--trace \"$(printf 'no/\\377\\n.txt')\"", "", 74, "cannot write 'no/\\xff\\n.txt': No such file or directory"},
      {"", "--frames no/shots", "", 74, "cannot create 'no/shots': No such file or directory"},
      {"touch plain", "--frames plain/", "", 74, "cannot write pictures into 'plain/': Not a directory"},
      {"", "--trace /dev/full --key-at 0", "", 74, "cannot write '/dev/full': No space left on device"},
      {"", "--wav /dev/full --key-at 0", "", 74, "cannot write '/dev/full': No space left on device"},
      {"mkdir -p shots/000003.png", "--frames shots/", "", 74, "cannot write 'shots/000003.png': Is a directory"},
      {limited, "--no-sound --frames shots", "", 74, "cannot write 'shots/NNNNNN.png': File too large"},
      {limited, "--no-sound --wav music.wav", "", 74, "cannot write 'music.wav': File too large"},
      // The show failed first: its line and its code, nothing of the outputs.
      {"", "--trace /dev/full --key-at 0", ">/dev/full", 101,
       "cannot write to the console: No space left on device (run-time error 101)"},
      {"", "--wav /dev/full --trace /dev/full", ">/dev/full", 101,
       "cannot write to the console: No space left on device (run-time error 101)"},
      // A picture failed first: the trace that fails later is not said.
      {"mkdir -p shots/000001.png", "--frames shots --trace /dev/full", "", 74,
       "cannot write 'shots/000001.png': Is a directory"},
  };
  for (const Case& c : cases) {
    harness::TempDir dir;
    if (c.shell.rfind("mkdir", 0) == 0 || c.shell.rfind("touch", 0) == 0) {
      ASSERT_EQ(harness::Shell(c.shell), 0);
    }
    const std::string prefix = c.shell.rfind("ulimit", 0) == 0 ? c.shell : "";
    const Result r = harness::RunCaptured(prefix + " '" + VORKA_CAPTURE_PATH + "' --seed 1 " + c.args, c.out);
    const std::string& err = r.err;
    const int code = r.code;
    EXPECT_EQ(code, c.code) << c.args << ": " << err;
    std::string want = "vorka-capture: " + c.line + "\n";
    if (const auto at = want.find("NNNNNN"); at != std::string::npos && err.size() == want.size()) {
      // The picture over the size limit: it is gone, and every one before it is there.
      const std::string number = err.substr(at, 6);
      want.replace(at, 6, number);
      std::set<std::string> before;
      for (int n = 1; n < std::stoi(number); ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "%06d.png", n);
        before.insert(name);
      }
      EXPECT_GT(before.size(), 0u);
      EXPECT_EQ(Entries("shots"), before) << c.args;
    }
    EXPECT_EQ(err, want) << c.args;
  }
  // The picture directory that was in the way is still there.
  harness::TempDir dir;
  fs::create_directories("shots/000003.png");
  Capture("--seed 1 --frames shots");
  EXPECT_TRUE(fs::is_directory("shots/000003.png"));
}

#endif

}  // namespace
