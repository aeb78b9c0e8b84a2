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
bool ParseVideoSize(const char* value, int& width, int& height) {
  int w = 0, h = 0;
  if (!shell::ParseSize(value, 3840, 2160, w, h)) return false;
  const bool raw = w == kRawWidth && h == kRawHeight;
  if (!raw && (w < 640 || h < 480 || w % 2 != 0 || h % 2 != 0)) return false;
  width = w;
  height = h;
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

constexpr shell::Option kTable[] = {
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
       if (!ParseVideoSize(value, settings.video.width, settings.video.height)) return "an even size from 640x480 to 3840x2160, or 320x200";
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

// Whether the options go together: nullptr, or why not.
const char* CheckOptions(void* s) {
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
}

// The options, or the exit code of a command line that runs nothing (the
// help, the version, a usage error).
std::optional<int> ReadCommandLine(int argc, char** argv, Options& o) {
  const shell::Program program{"vorka-capture", kSynopsis, kEpilogue, kTable, &o, CheckOptions};
  return shell::Respond(shell::ParseCommandLine(program, argc, argv), [](std::string_view text) {
    if (const int err = platform::WriteAll(1, text); err != 0) {
      return Complain(kOutputError, std::string("cannot write to standard output: ") + std::strerror(err));
    }
    return 0;
  });
}

// One run and everything it writes: opened before it, fed while it plays,
// finished and closed after it.
class Session {
 public:
  explicit Session(Options& o) : o_(o) {}
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session() {
    if (trace_ != nullptr) std::fclose(trace_);
  }

  // The outputs, the video first: when it cannot be made, nothing else is
  // either. 0, or the exit code of the failure, its line said.
  int Open();
  // The hooks through which the run reaches the outputs.
  platform::headless::Config Hooks();
  // The intro from start to end; its exit code.
  int Play();
  // The outputs closed; the tool's exit code after the run's `code`.
  int Close(int code);

 private:
  void Picture(int64_t number, const uint8_t* screen, const uint8_t* palette);
  void Event(std::string_view event);
  void Trace(const std::string& line);
  void Audio(const int16_t* frames, std::size_t count);
  void FinishVideo();
  // A failed output ends the show at the moment it is seen.
  void StopIfFailed();

  Options& o_;
  VideoExport video_;
  Progress progress_;
  std::FILE* trace_ = nullptr;
  WavWriter wav_;
  OutputFailure failure_;
  bool stopped_by_output_ = false;
  bool exporting_ = false;  // it stays so after a failure: the failure is said
};

int Session::Open() {
  if (!o_.video.path.empty()) {
    const std::string ffmpeg = FindOnPath("ffmpeg");
    if (ffmpeg.empty()) {
      return Complain(kNoEncoder, "--video needs ffmpeg, which is not on the PATH: install Debian's ffmpeg package "
                                  "(apt install ffmpeg)");
    }
    o_.video.sound = !o_.no_sound;
    if (const int code = video_.Start(o_.video, ffmpeg); code != 0) return Complain(code, video_.failure());
  }
  exporting_ = video_.active();
  if (!o_.frames_dir.empty()) {
    if (const int err = sys::MakeDirectory(o_.frames_dir); err != 0 && err != EEXIST) {
      return Complain(kOutputError, "cannot create " + shell::Quote(o_.frames_dir) + ": " + std::strerror(err));
    }
    struct stat st {};
    const int err = ::stat(o_.frames_dir.c_str(), &st) != 0 ? errno : S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    if (err != 0) {
      return Complain(kOutputError, "cannot write pictures into " + shell::Quote(o_.frames_dir) + ": " +
                                        std::strerror(err));
    }
  }
  if (!o_.trace_file.empty() && (trace_ = std::fopen(o_.trace_file.c_str(), "wb")) == nullptr) {
    return Complain(kOutputError, CannotWrite(o_.trace_file, errno));
  }
  if (!o_.wav_file.empty()) {
    if (const int err = wav_.Open(o_.wav_file); err != 0) return Complain(kOutputError, CannotWrite(o_.wav_file, err));
  }
  return 0;
}

platform::headless::Config Session::Hooks() {
  platform::headless::Config config;
  config.seed = o_.seed;
  config.key_at = o_.key_at;
  config.no_sound = o_.no_sound;
  if (exporting_) config.on_event = [this](std::string_view event, std::string_view) { Event(event); };
  if (trace_ != nullptr) config.on_trace = [this](const std::string& line) { Trace(line); };
  config.on_picture = [this](int64_t number, const uint8_t* screen, const uint8_t* palette) {
    Picture(number, screen, palette);
  };
  if (wav_.IsOpen() || exporting_) {
    config.on_audio = [this](const int16_t* frames, std::size_t count) { Audio(frames, count); };
  }
  return config;
}

void Session::Event(std::string_view event) {
  // Lines for the terminal go on a line of their own.
  if (event == "console" || event == "error") progress_.Clear();
  if (event == "mode text") video_.TextMode(platform::headless::Now());
  if (event == "key") progress_.Expect(platform::headless::PicturesTaken() + kClosingPictures);
}

void Session::Trace(const std::string& line) {
  errno = 0;
  if (std::fprintf(trace_, "%s\n", line.c_str()) < 0) failure_.Note(o_.trace_file, errno != 0 ? errno : EIO);
}

void Session::StopIfFailed() {
  if (video_.failed()) failure_.NoteLine(video_.failure());
  if (failure_.failed()) {
    stopped_by_output_ = true;
    throw platform::ExitRequest{kOutputError};
  }
}

// Every refresh is a moment at which the show may be stopped: a failed
// picture, or a trace, sound or video write that failed since, ends it there.
void Session::Picture(int64_t number, const uint8_t* screen, const uint8_t* palette) {
  if (stopped_by_output_) return;
  if (!o_.frames_dir.empty() && number >= o_.first && number <= o_.last && !failure_.failed()) {
    char name[32];
    std::snprintf(name, sizeof name, "%06lld.png", static_cast<long long>(number));
    const std::string path = shell::JoinPath(o_.frames_dir, name);
    if (const int err = WriteIndexedPng(path, screen, palette); err != 0) failure_.Note(path, err);
  }
  if (exporting_) {
    video_.Picture(platform::headless::Now(), screen, palette);
    progress_.Update(number);
  }
  if (wav_.Error() != 0) failure_.Note(o_.wav_file, wav_.Error());
  StopIfFailed();
}

void Session::Audio(const int16_t* frames, std::size_t count) {
  if (wav_.IsOpen()) wav_.Append(frames, count);
  if (exporting_) video_.Sound(platform::headless::Now(), frames, count);
}

// The video is finished inside the run, so that a signal meanwhile still
// ends ffmpeg and removes the unfinished file; only a finished video takes
// the name. The sound file and trace are checked first: a failed output
// is a failed run, and its video is not kept.
void Session::FinishVideo() {
  platform::headless::FinishAudio();
  if (wav_.IsOpen()) {
    if (const int err = wav_.Close(); err != 0) failure_.Note(o_.wav_file, err);
  }
  errno = 0;
  if (trace_ != nullptr && std::fflush(trace_) != 0) failure_.Note(o_.trace_file, errno != 0 ? errno : EIO);
  if (video_.failed()) failure_.NoteLine(video_.failure());
  if (!failure_.failed()) {
    progress_.Update(platform::headless::PicturesTaken());
    progress_.Finishing();
    if (video_.Finish(platform::headless::Now()) != 0) failure_.NoteLine(video_.failure());
    progress_.Clear();
  }
  StopIfFailed();
}

int Session::Play() {
  if (exporting_) {
    g_video = &video_;
    g_progress = &progress_;
    platform::AtTermination(EndVideo);
    progress_.Begin(o_.key_at >= 0 ? std::min(kShowPictures, o_.key_at + kClosingPictures) : kShowPictures);
  }
  const int code = platform::RunProgram([&] {
    try {
      sequencer::RunIntro();
      if (exporting_) FinishVideo();  // the intro ends by Exit(0) today; a plain return ends as well
    } catch (const platform::ExitRequest& end) {
      if (end.code == 0 && exporting_) FinishVideo();
      throw;
    }
  });
  g_video = nullptr;
  g_progress = nullptr;
  platform::headless::FinishAudio();
  return code;
}

int Session::Close(int code) {
  if (wav_.IsOpen()) {
    if (const int err = wav_.Close(); err != 0) failure_.Note(o_.wav_file, err);
  }
  if (trace_ != nullptr) {
    errno = 0;
    const int closed = std::fclose(trace_);
    trace_ = nullptr;
    if (closed != 0) failure_.Note(o_.trace_file, errno != 0 ? errno : EIO);
  }
  // A show that failed on its own has said its line already: that failure
  // came first, and its code stands.
  if (stopped_by_output_ || (code == 0 && failure_.failed())) return Complain(kOutputError, failure_.line);
  return code;
}

}  // namespace

int CaptureMain(int argc, char** argv) {
  Options o;
  if (const auto answered = ReadCommandLine(argc, argv, o)) return *answered;
  Session session(o);
  if (const int code = session.Open(); code != 0) return code;
  platform::headless::Configure(session.Hooks());
  return session.Close(session.Play());
}

}  // namespace capture
