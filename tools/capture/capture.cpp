// vorka-capture: the intro's timeline on the headless platform, writing its
// pictures, trace and sound. Prints nothing of its own on standard output;
// ends with the intro's exit code, or 64 (usage) / 74 (output) for its own errors.
#include "capture.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/program.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "png_out.h"
#include "sequencer/sequencer.h"
#include "wav_out.h"

namespace capture {

namespace {

constexpr int kUsage = 64;
constexpr int kOutputError = 74;

const char kHelp[] =
    "usage: vorka-capture [options]\n"
    "Plays the VORKA timeline on a virtual display and clock, without a window.\n"
    "\n"
    "  --seed N        seed of the random generator (default: from the clock)\n"
    "  --key-at K      a key press arrives right after picture K (0: before the first)\n"
    "  --no-sound      behave as if no sound card were found\n"
    "  --frames DIR    write every picture as DIR/NNNNNN.png (8-bit indexed, 320x200)\n"
    "  --first A       with --frames: write only from picture A on\n"
    "  --last B        with --frames: write only up to picture B\n"
    "  --trace FILE    write one line per event: PICTURE TIME_MS EVENT...\n"
    "  --wav FILE      write the music as heard (44100 Hz, 16-bit stereo)\n"
    "  --help          show this text\n"
    "\n"
    "Exit code: the intro's own, or 64 for a usage error and 74 for an output error.\n";

struct Options {
  std::optional<uint32_t> seed;
  int64_t key_at = -1;
  bool no_sound = false;
  std::string frames_dir;
  int64_t first = 1;
  int64_t last = INT64_MAX;
  std::string trace_file;
  std::string wav_file;
};

int Complain(int code, const std::string& message) {
  std::fprintf(stderr, "vorka-capture: %s\n", message.c_str());
  return code;
}

bool ParseNumber(const char* text, int64_t low, int64_t high, int64_t& out) {
  if (text == nullptr || *text == '\0') return false;
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(text, &end, 10);
  if (errno != 0 || *end != '\0' || v < low || v > high) return false;
  out = v;
  return true;
}

// Returns -1 when the options are good, else the exit code.
int Parse(int argc, char** argv, Options& o, bool& help) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    int64_t n = 0;
    if (arg == "--help") {
      help = true;
    } else if (arg == "--no-sound") {
      o.no_sound = true;
    } else if (arg == "--seed") {
      if (!ParseNumber(value(), 0, UINT32_MAX, n)) return Complain(kUsage, "--seed needs a number from 0 to 4294967295");
      o.seed = static_cast<uint32_t>(n);
    } else if (arg == "--key-at") {
      if (!ParseNumber(value(), 0, INT64_MAX / 2, n)) return Complain(kUsage, "--key-at needs a picture number of 0 or more");
      o.key_at = n;
    } else if (arg == "--first") {
      if (!ParseNumber(value(), 1, INT64_MAX / 2, n)) return Complain(kUsage, "--first needs a picture number of 1 or more");
      o.first = n;
    } else if (arg == "--last") {
      if (!ParseNumber(value(), 1, INT64_MAX / 2, n)) return Complain(kUsage, "--last needs a picture number of 1 or more");
      o.last = n;
    } else if (arg == "--frames" || arg == "--trace" || arg == "--wav") {
      const char* v = value();
      if (v == nullptr || *v == '\0') return Complain(kUsage, arg + " needs a path");
      (arg == "--frames" ? o.frames_dir : arg == "--trace" ? o.trace_file : o.wav_file) = v;
    } else {
      return Complain(kUsage, "unknown option " + arg + " (see --help)");
    }
  }
  if (o.first > o.last) return Complain(kUsage, "--first must not come after --last");
  return -1;
}

}  // namespace

int CaptureMain(int argc, char** argv) {
  Options o;
  bool help = false;
  if (const int code = Parse(argc, argv, o, help); code >= 0) return code;
  if (help) {
    std::fputs(kHelp, stdout);
    return std::fflush(stdout) == 0 ? 0 : kOutputError;
  }

  if (!o.frames_dir.empty()) {
    if (::mkdir(o.frames_dir.c_str(), 0777) != 0 && errno != EEXIST) {
      return Complain(kOutputError, "cannot create " + o.frames_dir + ": " + std::strerror(errno));
    }
    struct stat st {};
    if (::stat(o.frames_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      return Complain(kOutputError, o.frames_dir + " is not a directory");
    }
  }
  std::FILE* trace = nullptr;
  if (!o.trace_file.empty() && (trace = std::fopen(o.trace_file.c_str(), "w")) == nullptr) {
    return Complain(kOutputError, "cannot write " + o.trace_file + ": " + std::strerror(errno));
  }
  WavWriter wav;
  if (!o.wav_file.empty() && !wav.Open(o.wav_file)) {
    if (trace != nullptr) std::fclose(trace);
    return Complain(kOutputError, "cannot write " + o.wav_file + ": " + std::strerror(errno));
  }

  bool output_failed = false;
  std::string failure;
  platform::headless::Config config;
  config.seed = o.seed;
  config.key_at = o.key_at;
  config.no_sound = o.no_sound;
  if (trace != nullptr) {
    config.on_trace = [&](const std::string& line) { std::fprintf(trace, "%s\n", line.c_str()); };
  }
  if (!o.frames_dir.empty()) {
    config.on_picture = [&](int64_t number, const uint8_t* screen, const uint8_t* palette) {
      if (number < o.first || number > o.last || output_failed) return;
      char name[32];
      std::snprintf(name, sizeof name, "/%06lld.png", static_cast<long long>(number));
      if (!WriteIndexedPng(o.frames_dir + name, screen, palette)) {
        output_failed = true;
        failure = "cannot write " + o.frames_dir + name;
        throw platform::ExitRequest{kOutputError};
      }
    };
  }
  if (wav.IsOpen()) {
    config.on_audio = [&](const int16_t* frames, std::size_t count) { wav.Append(frames, count); };
  }
  platform::headless::Configure(std::move(config));

  int code = platform::RunProgram([] {
    sequencer::ResetAll();
    sequencer::RunIntro();
  });
  platform::headless::FinishAudio();

  if (wav.IsOpen() && !wav.Close() && !output_failed) {
    output_failed = true;
    failure = "cannot write " + o.wav_file;
  }
  if (trace != nullptr && (std::fclose(trace) != 0) && !output_failed) {
    output_failed = true;
    failure = "cannot write " + o.trace_file;
  }
  if (output_failed) code = Complain(kOutputError, failure);
  return code;
}

}  // namespace capture
