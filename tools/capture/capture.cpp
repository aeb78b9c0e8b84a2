// vorka-capture: the intro's timeline on the headless platform, writing its
// pictures, trace, sound and video. Prints nothing of its own on standard
// output; ends with the intro's exit code, or 64 (usage), 69 (no usable
// ffmpeg) or 74 (output) for its own errors.
#include "capture.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "platform/program.h"
#include "png_out.h"
#include "progress.h"
#include "sequencer/sequencer.h"
#include "shell/options.h"
#include "system.h"
#include "video_out.h"
#include "wav_out.h"

namespace capture {

namespace {

constexpr int64_t kMaxPicture = INT64_MAX / 2;

const char kSynopsis[] =
    "usage: vorka-capture [options]\n"
    "Plays the VORKA timeline on a virtual display and clock, without a window.\n";

const char kEpilogue[] =
    "--video writes the run as a finished video: each picture scaled as the window\n"
    "scales it (letterboxed when the shape differs), from the start to the end of\n"
    "the sound (with --no-sound, one frame past the last picture). --size 320x200\n"
    "is the raw picture with 5:6 pixels. web: H.264 and AAC in .mp4 or .mkv;\n"
    "lossless: FFV1 and FLAC in .mkv. It needs Debian's ffmpeg package. For video\n"
    "sites: --size 1440x1080 or 2880x2160, --fps 60 or the native 70.086.\n"
    "\n"
    "Exit code: the intro's own, or 64 for a usage error, 69 when ffmpeg is missing,\n"
    "74 for an output error (ffmpeg's failures included).\n";

// What the progress line expects: the whole show's pictures, or a key's
// picture and the closing effect after it.
constexpr int64_t kShowPictures = 8164;
constexpr int64_t kClosingPictures = 259;

struct Options {
  std::optional<uint32_t> seed;
  int64_t key_at = -1;
  bool no_sound = false;
  std::string frames_dir;
  int64_t first = 1;
  int64_t last = INT64_MAX;
  std::string trace_file;
  std::string wav_file;
  VideoSettings video;  // video.path empty: no video
  const char* video_only = nullptr;  // the first option given that needs --video
  std::string why;                   // why the options do not go together
};

Options& Of(void* settings) { return *static_cast<Options*>(settings); }

int Complain(int code, const std::string& message) {
  (void)platform::WriteAll(2, "vorka-capture: " + message + "\n");
  return code;
}

// The option table's value readers: nullptr when the value is good, else
// what a good one looks like.
const char* TakeNumber(const char* value, int64_t low, int64_t high, int64_t& out, const char* wanted) {
  uint64_t n = 0;
  if (!shell::ParseDecimal(value, static_cast<uint64_t>(high), n) || n < static_cast<uint64_t>(low)) return wanted;
  out = static_cast<int64_t>(n);
  return nullptr;
}

const char* TakePath(const char* value, std::string& out) {
  if (*value == '\0') return "a path";
  out = value;
  return nullptr;
}

// The first output that failed decides the exit code and is the one line said.
struct OutputFailure {
  std::string line;
  bool failed() const { return !line.empty(); }
  void Note(const std::string& path, int err) {
    if (!failed()) line = CannotWrite(path, err);
  }
  void NoteLine(const std::string& text) {
    if (!failed()) line = text;
  }
};

// "WxH": even, from 640x480 to 3840x2160, or the raw 320x200.
bool ParseSize(const char* value, int& width, int& height) {
  const std::string text = value;
  const std::size_t x = text.find('x');
  uint64_t w = 0, h = 0;
  if (x == std::string::npos || !shell::ParseDecimal(text.substr(0, x), 3840, w) ||
      !shell::ParseDecimal(text.substr(x + 1), 2160, h)) {
    return false;
  }
  const bool raw = w == kRawWidth && h == kRawHeight;
  if (!raw && (w < 640 || h < 480 || w % 2 != 0 || h % 2 != 0)) return false;
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}

// The export in progress, for the clean-up on every ending: ffmpeg ended
// and the temporary output removed, the progress line erased.
VideoExport* g_video = nullptr;
Progress* g_progress = nullptr;
void EndVideo() {
  if (g_progress != nullptr) g_progress->Clear();
  if (g_video != nullptr) g_video->Abort();
}

// The event of a trace line ("PICTURE TIME_MS EVENT...").
std::string_view EventOf(const std::string& line) {
  const std::size_t first = line.find(' ');
  const std::size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
  return second == std::string::npos ? std::string_view() : std::string_view(line).substr(second + 1);
}

}  // namespace

int CaptureMain(int argc, char** argv) {
  Options o;
  static constexpr shell::Option kTable[] = {
      {"seed", "N", "seed of the random generator (default: from the clock)",
       [](void* s, const char* value) -> const char* {
         uint64_t n = 0;
         if (!shell::ParseDecimal(value, UINT32_MAX, n)) return "a number from 0 to 4294967295";
         Of(s).seed = static_cast<uint32_t>(n);
         return nullptr;
       }},
      {"key-at", "K", "a key press arrives right after picture K (0: before the first)",
       [](void* s, const char* value) {
         return TakeNumber(value, 0, kMaxPicture, Of(s).key_at, "a picture number of 0 or more");
       }},
      {"no-sound", nullptr, "behave as if no sound card were found",
       [](void* s, const char*) -> const char* {
         Of(s).no_sound = true;
         return nullptr;
       }},
      {"frames", "DIR", "write every picture as DIR/NNNNNN.png (8-bit indexed, 320x200)",
       [](void* s, const char* value) { return TakePath(value, Of(s).frames_dir); }},
      {"first", "A", "with --frames: write only from picture A on",
       [](void* s, const char* value) {
         return TakeNumber(value, 1, kMaxPicture, Of(s).first, "a picture number of 1 or more");
       }},
      {"last", "B", "with --frames: write only up to picture B",
       [](void* s, const char* value) {
         return TakeNumber(value, 1, kMaxPicture, Of(s).last, "a picture number of 1 or more");
       }},
      {"trace", "FILE", "write one line per event: PICTURE TIME_MS EVENT...",
       [](void* s, const char* value) { return TakePath(value, Of(s).trace_file); }},
      {"wav", "FILE", "write the music as heard (44100 Hz, 16-bit stereo)",
       [](void* s, const char* value) { return TakePath(value, Of(s).wav_file); }},
      {"video", "FILE", "write a finished video of the run (.mp4 or .mkv)",
       [](void* s, const char* value) { return TakePath(value, Of(s).video.path); }},
      {"size", "WxH", "with --video: even, 640x480 to 3840x2160 (default 1440x1080)",
       [](void* s, const char* value) -> const char* {
         Options& settings = Of(s);
         if (!ParseSize(value, settings.video.width, settings.video.height)) return "an even size from 640x480 to 3840x2160, or 320x200";
         if (settings.video_only == nullptr) settings.video_only = "--size";
         return nullptr;
       }},
      {"fps", "R", "with --video: 70.086 (default: a frame a picture), 60, 50 or 30",
       [](void* s, const char* value) -> const char* {
         Options& settings = Of(s);
         for (const FrameRate& rate : kFrameRates) {
           if (std::strcmp(value, rate.name) == 0) {
             settings.video.rate = rate;
             if (settings.video_only == nullptr) settings.video_only = "--fps";
             return nullptr;
           }
         }
         return "70.086, 60, 50 or 30";
       }},
      {"quality", "Q", "with --video: web (the default) or lossless (.mkv only)",
       [](void* s, const char* value) -> const char* {
         Options& settings = Of(s);
         if (std::strcmp(value, "web") == 0) {
           settings.video.quality = Quality::kWeb;
         } else if (std::strcmp(value, "lossless") == 0) {
           settings.video.quality = Quality::kLossless;
         } else {
           return "web or lossless";
         }
         if (settings.video_only == nullptr) settings.video_only = "--quality";
         return nullptr;
       }},
  };
  const shell::Program program{
      "vorka-capture", kSynopsis, kEpilogue, kTable, &o, [](void* s) -> const char* {
        Options& settings = Of(s);
        if (settings.first > settings.last) return "--first must not come after --last";
        if (settings.video.path.empty()) {
          if (settings.video_only == nullptr) return nullptr;
          settings.why = std::string(settings.video_only) + " needs --video";
        } else if (ContainerFor(settings.video.path, settings.video.quality) != nullptr) {
          return nullptr;
        } else if (settings.video.quality == Quality::kLossless) {
          settings.why = "--quality lossless writes .mkv files, not " + shell::Quote(settings.video.path);
        } else {
          settings.why = "--video wants a file name ending in .mp4 or .mkv, not " + shell::Quote(settings.video.path);
        }
        return settings.why.c_str();
      }};
  const shell::Parsed parsed = shell::ParseCommandLine(program, argc, argv);
  switch (parsed.action) {
    case shell::Action::kUsageError:
      (void)platform::WriteAll(2, parsed.text);
      return shell::kUsageExit;
    case shell::Action::kHelp:
    case shell::Action::kVersion:
      if (const int err = platform::WriteAll(1, parsed.text); err != 0) {
        return Complain(kOutputError, std::string("cannot write to standard output: ") + std::strerror(err));
      }
      return 0;
    case shell::Action::kRun:
      break;
  }

  // The video first: when it cannot be made, nothing else is either.
  VideoExport video;
  Progress progress;
  if (!o.video.path.empty()) {
    const std::string ffmpeg = FindOnPath("ffmpeg");
    if (ffmpeg.empty()) {
      return Complain(kNoEncoder, "--video needs ffmpeg, which is not on the PATH: install Debian's ffmpeg package "
                          "(apt install ffmpeg)");
    }
    o.video.sound = !o.no_sound;
    if (const int code = video.Start(o.video, ffmpeg); code != 0) return Complain(code, video.failure());
  }

  if (!o.frames_dir.empty()) {
    if (const int err = sys::MakeDirectory(o.frames_dir); err != 0 && err != EEXIST) {
      return Complain(kOutputError, "cannot create " + shell::Quote(o.frames_dir) + ": " + std::strerror(err));
    }
    struct stat st {};
    const int err = ::stat(o.frames_dir.c_str(), &st) != 0 ? errno : S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    if (err != 0) {
      return Complain(kOutputError, "cannot write pictures into " + shell::Quote(o.frames_dir) + ": " +
                                        std::strerror(err));
    }
  }
  std::FILE* trace = nullptr;
  if (!o.trace_file.empty() && (trace = std::fopen(o.trace_file.c_str(), "wb")) == nullptr) {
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
  const bool exporting = video.active();  // it stays so after a failure: the failure is said
  platform::headless::Config config;
  config.seed = o.seed;
  config.key_at = o.key_at;
  config.no_sound = o.no_sound;
  if (trace != nullptr || exporting) {
    config.on_trace = [&](const std::string& line) {
      if (exporting) {
        const std::string_view event = EventOf(line);
        // Lines for the terminal go on a line of their own.
        if (event.rfind("console ", 0) == 0 || event.rfind("error ", 0) == 0) progress.Clear();
        if (event == "mode text") video.TextMode(platform::headless::Now());
        if (event == "key") progress.Expect(platform::headless::PicturesTaken() + kClosingPictures);
      }
      if (trace == nullptr) return;
      errno = 0;
      if (std::fprintf(trace, "%s\n", line.c_str()) < 0) failure.Note(o.trace_file, errno != 0 ? errno : EIO);
    };
  }
  // Every refresh is a moment at which the show may be stopped: a failed
  // picture, or a trace, sound or video write that failed since, ends it there.
  config.on_picture = [&](int64_t number, const uint8_t* screen, const uint8_t* palette) {
    if (stopped_by_output) return;
    if (!o.frames_dir.empty() && number >= o.first && number <= o.last && !failure.failed()) {
      char name[32];
      std::snprintf(name, sizeof name, "%06lld.png", static_cast<long long>(number));
      const std::string path = shell::JoinPath(o.frames_dir, name);
      if (const int err = WriteIndexedPng(path, screen, palette); err != 0) failure.Note(path, err);
    }
    if (exporting) {
      video.Picture(platform::headless::Now(), screen, palette);
      progress.Update(number);
    }
    if (wav.Error() != 0) failure.Note(o.wav_file, wav.Error());
    if (video.failed()) failure.NoteLine(video.failure());
    if (failure.failed()) {
      stopped_by_output = true;
      throw platform::ExitRequest{kOutputError};
    }
  };
  if (wav.IsOpen() || exporting) {
    config.on_audio = [&](const int16_t* frames, std::size_t count) {
      if (wav.IsOpen()) wav.Append(frames, count);
      if (exporting) video.Sound(platform::headless::Now(), frames, count);
    };
  }
  platform::headless::Configure(std::move(config));

  // The video is finished inside the run, so that a signal meanwhile still
  // ends ffmpeg and removes the unfinished file; only a finished video takes
  // the name. The sound file and trace are checked first: a failed output
  // is a failed run, and its video is not kept.
  const auto finish_video = [&] {
    platform::headless::FinishAudio();
    if (wav.IsOpen()) {
      if (const int err = wav.Close(); err != 0) failure.Note(o.wav_file, err);
    }
    errno = 0;
    if (trace != nullptr && std::fflush(trace) != 0) failure.Note(o.trace_file, errno != 0 ? errno : EIO);
    if (video.failed()) failure.NoteLine(video.failure());
    if (!failure.failed()) {
      progress.Update(platform::headless::PicturesTaken());
      progress.Finishing();
      if (video.Finish(platform::headless::Now()) != 0) failure.NoteLine(video.failure());
      progress.Clear();
    }
    if (failure.failed()) {
      stopped_by_output = true;
      throw platform::ExitRequest{kOutputError};
    }
  };
  if (exporting) {
    g_video = &video;
    g_progress = &progress;
    platform::AtTermination(EndVideo);
    progress.Begin(o.key_at >= 0 ? std::min(kShowPictures, o.key_at + kClosingPictures) : kShowPictures);
  }
  const int code = platform::RunProgram([&] {
    try {
      sequencer::RunIntro();
      if (exporting) finish_video();  // the intro ends by Exit(0) today; a plain return ends as well
    } catch (const platform::ExitRequest& end) {
      if (end.code == 0 && exporting) finish_video();
      throw;
    }
  });
  g_video = nullptr;
  g_progress = nullptr;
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
