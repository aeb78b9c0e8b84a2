// vorka-capture: the intro's timeline on the headless platform, writing its
// pictures, trace and sound. Prints nothing of its own on standard output;
// ends with the intro's exit code, or 64 (usage) / 74 (output) for its own errors.
#include "capture.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "platform/program.h"
#include "png_out.h"
#include "sequencer/sequencer.h"
#include "shell/options.h"
#include "wav_out.h"

namespace capture {

namespace {

constexpr int kOutputError = 74;
constexpr int64_t kMaxPicture = INT64_MAX / 2;

const char kSynopsis[] =
    "usage: vorka-capture [options]\n"
    "Plays the VORKA timeline on a virtual display and clock, without a window.\n";

const char kEpilogue[] = "Exit code: the intro's own, or 64 for a usage error and 74 for an output error.\n";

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
  (void)shell::WriteAll(2, "vorka-capture: " + message + "\n");
  return code;
}

std::string CannotWrite(const std::string& path, int err) {
  return "cannot write " + shell::Quote(path) + ": " + std::strerror(err);
}

// The option table's value readers.
auto Number(int64_t low, int64_t high, int64_t& out, const char* wanted) {
  return [=, &out](const char* value) {
    uint64_t n = 0;
    if (!shell::ParseDecimal(value, static_cast<uint64_t>(high), n) || n < static_cast<uint64_t>(low)) {
      return std::string(wanted);
    }
    out = static_cast<int64_t>(n);
    return std::string();
  };
}

auto Path(std::string& out) {
  return [&out](const char* value) {
    if (*value == '\0') return std::string("a path");
    out = value;
    return std::string();
  };
}

// The first output that failed decides the exit code and is the one line said.
struct OutputFailure {
  std::string line;
  bool failed() const { return !line.empty(); }
  void Note(const std::string& path, int err) {
    if (!failed()) line = CannotWrite(path, err);
  }
};

}  // namespace

int CaptureMain(int argc, char** argv) {
  Options o;
  const shell::Option table[] = {
      {"seed", "N", "seed of the random generator (default: from the clock)",
       [&](const char* value) {
         uint64_t n = 0;
         if (!shell::ParseDecimal(value, UINT32_MAX, n)) return std::string("a number from 0 to 4294967295");
         o.seed = static_cast<uint32_t>(n);
         return std::string();
       }},
      {"key-at", "K", "a key press arrives right after picture K (0: before the first)",
       Number(0, kMaxPicture, o.key_at, "a picture number of 0 or more")},
      {"no-sound", nullptr, "behave as if no sound card were found",
       [&](const char*) {
         o.no_sound = true;
         return std::string();
       }},
      {"frames", "DIR", "write every picture as DIR/NNNNNN.png (8-bit indexed, 320x200)", Path(o.frames_dir)},
      {"first", "A", "with --frames: write only from picture A on",
       Number(1, kMaxPicture, o.first, "a picture number of 1 or more")},
      {"last", "B", "with --frames: write only up to picture B",
       Number(1, kMaxPicture, o.last, "a picture number of 1 or more")},
      {"trace", "FILE", "write one line per event: PICTURE TIME_MS EVENT...", Path(o.trace_file)},
      {"wav", "FILE", "write the music as heard (44100 Hz, 16-bit stereo)", Path(o.wav_file)},
  };
  const shell::Program program{"vorka-capture", kSynopsis, kEpilogue, table, [&] {
                                 return o.first > o.last ? std::string("--first must not come after --last")
                                                         : std::string();
                               }};
  const shell::Parsed parsed = shell::ParseCommandLine(program, argc, argv);
  switch (parsed.action) {
    case shell::Action::kUsageError:
      (void)shell::WriteAll(2, parsed.text);
      return shell::kUsageExit;
    case shell::Action::kHelp:
    case shell::Action::kVersion:
      if (const int err = shell::WriteAll(1, parsed.text); err != 0) {
        return Complain(kOutputError, std::string("cannot write to standard output: ") + std::strerror(err));
      }
      return 0;
    case shell::Action::kRun:
      break;
  }

  if (!o.frames_dir.empty()) {
    if (::mkdir(o.frames_dir.c_str(), 0777) != 0 && errno != EEXIST) {
      return Complain(kOutputError, "cannot create " + shell::Quote(o.frames_dir) + ": " + std::strerror(errno));
    }
    struct stat st {};
    const int err = ::stat(o.frames_dir.c_str(), &st) != 0 ? errno : S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    if (err != 0) {
      return Complain(kOutputError, "cannot write pictures into " + shell::Quote(o.frames_dir) + ": " +
                                        std::strerror(err));
    }
  }
  std::FILE* trace = nullptr;
  if (!o.trace_file.empty() && (trace = std::fopen(o.trace_file.c_str(), "w")) == nullptr) {
    return Complain(kOutputError, CannotWrite(o.trace_file, errno));
  }
  WavWriter wav;
  if (!o.wav_file.empty()) {
    if (const int err = wav.Open(o.wav_file); err != 0) {
      if (trace != nullptr) std::fclose(trace);
      return Complain(kOutputError, CannotWrite(o.wav_file, err));
    }
  }

  OutputFailure failure;
  bool stopped_by_output = false;
  platform::headless::Config config;
  config.seed = o.seed;
  config.key_at = o.key_at;
  config.no_sound = o.no_sound;
  if (trace != nullptr) {
    config.on_trace = [&](const std::string& line) {
      errno = 0;
      if (std::fprintf(trace, "%s\n", line.c_str()) < 0) failure.Note(o.trace_file, errno != 0 ? errno : EIO);
    };
  }
  // Every refresh is a moment at which the show may be stopped: a failed
  // picture, or a trace or sound write that failed since, ends it there.
  config.on_picture = [&](int64_t number, const uint8_t* screen, const uint8_t* palette) {
    if (stopped_by_output) return;
    if (!o.frames_dir.empty() && number >= o.first && number <= o.last && !failure.failed()) {
      char name[32];
      std::snprintf(name, sizeof name, "%06lld.png", static_cast<long long>(number));
      const std::string path = shell::JoinPath(o.frames_dir, name);
      if (const int err = WriteIndexedPng(path, screen, palette); err != 0) failure.Note(path, err);
    }
    if (wav.Error() != 0) failure.Note(o.wav_file, wav.Error());
    if (failure.failed()) {
      stopped_by_output = true;
      throw platform::ExitRequest{kOutputError};
    }
  };
  if (wav.IsOpen()) {
    config.on_audio = [&](const int16_t* frames, std::size_t count) { wav.Append(frames, count); };
  }
  platform::headless::Configure(std::move(config));

  const int code = platform::RunProgram([] {
    sequencer::ResetAll();
    sequencer::RunIntro();
  });
  platform::headless::FinishAudio();

  if (wav.IsOpen()) {
    if (const int err = wav.Close(); err != 0) failure.Note(o.wav_file, err);
  }
  if (trace != nullptr) {
    errno = 0;
    if (std::fclose(trace) != 0) failure.Note(o.trace_file, errno != 0 ? errno : EIO);
  }
  // A show that failed on its own has said its line already: that failure
  // came first, and its code stands.
  if (stopped_by_output || (code == 0 && failure.failed())) return Complain(kOutputError, failure.line);
  return code;
}

}  // namespace capture
