// vorka-capture --video as a process, read back with Debian's ffmpeg and
// ffprobe: what the streams are, that every frame shows the picture that
// stands at its time (scaled by the window's scaler, bit for bit where the
// encoding is lossless), that the sound is the run's sound, and that every
// failure says one line and leaves nothing behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "scaler/letterbox.h"
#include "scaler/scaler.h"
#include "sequencer/sequencer.h"
#include "support/harness.h"
#include "yuv.h"

namespace {

namespace fs = std::filesystem;
using harness::Slurp;
using harness::Lines;
using Result = harness::ProcessResult;
using platform::headless::kUnitsPerRefresh;
using platform::headless::kUnitsPerSecond;

bool HaveFfmpeg() { return harness::Shell("command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null") == 0; }

#define REQUIRE_FFMPEG() \
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed (Debian: ffmpeg)"

std::set<std::string> Entries(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// The tool in the current directory: `prefix` (shell words before it: an
// environment, a limit) and `args` (shell words); its output goes to files
// outside the directory.
Result Capture(const std::string& args, const std::string& prefix = "") {
  return harness::RunCaptured(prefix + " '" + VORKA_CAPTURE_PATH + "' " + args);
}

// ffprobe's view of each stream (frames counted by decoding them).
using Fields = std::map<std::string, std::string>;
std::vector<Fields> Probe(const std::string& file) {
  const std::string out = "probe.txt";
  harness::Shell(
      "ffprobe -v error -count_frames -show_entries "
      "stream=codec_type,codec_name,width,height,pix_fmt,sample_aspect_ratio,r_frame_rate,nb_read_frames,"
      "sample_rate,channels,duration,color_space:format=format_name,duration -of compact 'file:" +
      file + "' >" + out);
  std::vector<Fields> streams;
  for (const std::string& line : Lines(Slurp(out))) {
    Fields f;
    std::istringstream in(line);
    std::string item;
    std::getline(in, item, '|');
    f["section"] = item;
    while (std::getline(in, item, '|')) {
      const auto eq = item.find('=');
      if (eq != std::string::npos) f[item.substr(0, eq)] = item.substr(eq + 1);
    }
    streams.push_back(f);
  }
  fs::remove(out);
  return streams;
}

const Fields* StreamOf(const std::vector<Fields>& probe, const std::string& type) {
  for (const Fields& f : probe) {
    if (f.count("codec_type") != 0 && f.at("codec_type") == type) return &f;
  }
  return nullptr;
}

// The same run in-process: every picture with its virtual time, the time
// of the return to text mode and of the end.
struct Shot {
  int64_t time;
  harness::Picture screen;
  std::vector<uint8_t> palette;
};
struct Reference {
  std::vector<Shot> shots;
  int64_t text_time = -1;
  int64_t end_time = 0;
};

Reference RunReference(uint32_t seed, int64_t key_at, bool no_sound) {
  Reference r;
  platform::headless::Config config;
  config.seed = seed;
  config.key_at = key_at;
  config.no_sound = no_sound;
  config.on_picture = [&](int64_t, const uint8_t* screen, const uint8_t* palette) {
    r.shots.push_back({platform::headless::Now(), harness::Copy(screen), std::vector<uint8_t>(palette, palette + platform::kPaletteBytes)});
  };
  config.on_trace = [&](const std::string& line) {
    if (line.size() >= 10 && line.compare(line.size() - 10, 10, " mode text") == 0) {
      r.text_time = platform::headless::Now();
    }
  };
  harness::RunIntro(config);
  r.end_time = platform::headless::Now();
  return r;
}

// The video-time rule: the frame at time t shows the last picture taken at or
// before t (none: black); with sound, the text screen (black) follows the
// last picture's refresh until the sound ends; without, the video ends one
// frame after the last picture. Returns the shot index, or -1 for black.
int Standing(const Reference& r, int64_t t, bool sound) {
  const int64_t last = r.shots.back().time;
  if (sound && t >= std::max(r.text_time, last + kUnitsPerRefresh)) return -1;
  int standing = -1;
  for (std::size_t i = 0; i < r.shots.size() && r.shots[i].time <= t; ++i) standing = static_cast<int>(i);
  return standing;
}

int64_t FrameCount(const Reference& r, int64_t period, bool sound) {
  const int64_t end = sound ? r.end_time : r.shots.back().time + period;
  return (end + period - 1) / period;  // frames 0, 1, ... before the end
}

uint8_t Eight(uint8_t c) { return static_cast<uint8_t>((c * 255 + 31) / 63); }

// The frame a shot must give at width x height, as the scaler's pixels:
// scaled by the window's scaler into the letterboxed 4:3 area, or, at
// 320x200, the raw picture through its palette.
std::vector<uint32_t> ExpectedPixels(const Reference& r, int shot, int width, int height) {
  std::vector<uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  if (shot < 0) return pixels;
  const Shot& s = r.shots[static_cast<std::size_t>(shot)];
  uint32_t colours[256];
  for (int i = 0; i < 256; ++i) {
    const uint8_t* e = s.palette.data() + 3 * i;
    colours[i] = uint32_t{Eight(e[0])} << 16 | uint32_t{Eight(e[1])} << 8 | Eight(e[2]);
  }
  if (width == 320 && height == 200) {
    for (int i = 0; i < 64000; ++i)
      pixels[static_cast<std::size_t>(i)] = colours[s.screen[static_cast<std::size_t>(i)]];
  } else {
    const scaler::Rect area = scaler::Letterbox(width, height);
    scaler::SharpScaler scale;
    scale.Plan(area.width, area.height);
    bool changed[200];
    std::fill(changed, changed + 200, true);
    scale.Scale(s.screen.data(), colours, changed, pixels.data() + area.y * width + area.x, width);
  }
  return pixels;
}

// The same as RGB bytes.
std::vector<uint8_t> ExpectedFrame(const Reference& r, int shot, int width, int height) {
  const std::vector<uint32_t> pixels = ExpectedPixels(r, shot, width, height);
  std::vector<uint8_t> rgb(pixels.size() * 3);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    rgb[3 * i] = static_cast<uint8_t>(pixels[i] >> 16);
    rgb[3 * i + 1] = static_cast<uint8_t>(pixels[i] >> 8);
    rgb[3 * i + 2] = static_cast<uint8_t>(pixels[i]);
  }
  return rgb;
}

// The decoded frames of a video, one at a time, as RGB bytes.
class Frames {
 public:
  Frames(const std::string& file, int width, int height)
      : pipe_(::popen(("ffmpeg -v error -i 'file:" + file + "' -map 0:v -f rawvideo -pix_fmt rgb24 -").c_str(), "r")),
        bytes_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3) {}
  ~Frames() {
    if (pipe_ != nullptr) ::pclose(pipe_);
  }
  bool Next(std::vector<uint8_t>& frame) {
    frame.resize(bytes_);
    return pipe_ != nullptr && std::fread(frame.data(), 1, bytes_, pipe_) == bytes_;
  }

 private:
  std::FILE* pipe_;
  std::size_t bytes_;
};

// How the frames of a video compare with the rule: the count, and the
// frames that differ (at most `tolerance` on average per byte counts as equal).
struct Comparison {
  int64_t frames = 0;
  std::vector<int64_t> differing;
  double worst = 0;
};
Comparison CompareFrames(const std::string& file, const Reference& r, int width, int height, int64_t period, bool sound,
                         double tolerance, const std::set<int64_t>& only = {}) {
  Comparison c;
  Frames frames(file, width, height);
  std::vector<uint8_t> frame;
  for (; frames.Next(frame); ++c.frames) {
    if (!only.empty() && only.count(c.frames) == 0) continue;
    const std::vector<uint8_t> want = ExpectedFrame(r, Standing(r, c.frames * period, sound), width, height);
    double total = 0;
    for (std::size_t i = 0; i < want.size(); ++i) total += std::abs(int{frame[i]} - int{want[i]});
    const double mean = total / static_cast<double>(want.size());
    c.worst = std::max(c.worst, mean);
    if (mean > tolerance) c.differing.push_back(c.frames);
  }
  return c;
}

// The largest difference in any channel between a video's frames `only`
// and the rule's, at the centres of the source pixels whose neighbours
// all have their colour: the colours themselves, away from the edges that
// 4:2:0 and the encoder blur.
int WorstInFlatCells(const std::string& file, const Reference& r, int width, int height, int64_t period, bool sound,
                     const std::set<int64_t>& only) {
  const scaler::Rect area = scaler::Letterbox(width, height);
  Frames frames(file, width, height);
  std::vector<uint8_t> frame;
  int worst = 0;
  for (int64_t n = 0; frames.Next(frame); ++n) {
    const int shot = Standing(r, n * period, sound);
    if (only.count(n) == 0 || shot < 0) continue;
    const std::vector<uint8_t>& screen = r.shots[static_cast<std::size_t>(shot)].screen;
    const std::vector<uint8_t> want = ExpectedFrame(r, shot, width, height);
    for (int sy = 1; sy < 199; ++sy) {
      for (int sx = 1; sx < 319; ++sx) {
        bool flat = true;
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            flat = flat && screen[static_cast<std::size_t>((sy + dy) * 320 + sx + dx)] ==
                               screen[static_cast<std::size_t>(sy * 320 + sx)];
          }
        }
        if (!flat) continue;
        const auto x = static_cast<std::size_t>(area.x + (2 * sx + 1) * area.width / 640);
        const auto y = static_cast<std::size_t>(area.y + (2 * sy + 1) * area.height / 400);
        for (std::size_t c = 0; c < 3; ++c) {
          const std::size_t at = (y * static_cast<std::size_t>(width) + x) * 3 + c;
          worst = std::max(worst, std::abs(int{frame[at]} - int{want[at]}));
        }
      }
    }
  }
  return worst;
}

std::string Printed(const std::vector<int64_t>& numbers) {
  std::string text;
  for (std::size_t i = 0; i < numbers.size() && i < 12; ++i) text += std::to_string(numbers[i]) + " ";
  return text;
}

// A key after picture 40: the closing effect, 299 pictures, then 1.28 s of
// music fading under the text screen.
constexpr int64_t kKeyAt = 40;

TEST(Video, LosslessFramesAreTheWindowsPicturesBitForBitAndTheSoundIsTheRunsSound) {
  REQUIRE_FFMPEG();
  harness::TempDir dir;
  // 1000x600: the 4:3 picture 800x600 (twice, then linear) between bars.
  // The other outputs of the run are written as ever beside it.
  const Result r = Capture(
      "--seed 1 --key-at 40 --quality lossless --size 1000x600 --video show.mkv --wav music.wav "
      "--trace trace.txt --frames shots --first 298");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"show.mkv", "music.wav", "trace.txt", "shots"}));
  EXPECT_EQ(Entries("shots"), (std::set<std::string>{"000298.png", "000299.png"}));
  const std::vector<std::string> trace = Lines(Slurp("trace.txt"));
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.back().substr(trace.back().find(' ', trace.back().find(' ') + 1) + 1), "exit 0");

  const Reference ref = RunReference(1, kKeyAt, false);
  ASSERT_EQ(ref.shots.size(), 299u);
  // The first picture stands one refresh after video time 0.
  EXPECT_EQ(ref.shots.front().time, kUnitsPerRefresh);
  const auto probe = Probe("show.mkv");
  const Fields* video = StreamOf(probe, "video");
  const Fields* audio = StreamOf(probe, "audio");
  ASSERT_TRUE(video != nullptr && audio != nullptr);
  EXPECT_EQ(video->at("codec_name"), "ffv1");
  EXPECT_EQ(video->at("width"), "1000");
  EXPECT_EQ(video->at("height"), "600");
  EXPECT_EQ(video->at("sample_aspect_ratio"), "1:1");
  const int64_t frames = FrameCount(ref, kUnitsPerRefresh, true);
  EXPECT_EQ(video->at("nb_read_frames"), std::to_string(frames));
  EXPECT_EQ(audio->at("codec_name"), "flac");
  EXPECT_EQ(audio->at("sample_rate"), "44100");
  EXPECT_EQ(audio->at("channels"), "2");

  // Every frame: black at 0, the opening, the closing effect, the black tail.
  const Comparison c = CompareFrames("show.mkv", ref, 1000, 600, kUnitsPerRefresh, true, 0.0);
  EXPECT_EQ(c.frames, frames);
  EXPECT_TRUE(c.differing.empty()) << c.differing.size() << " frames differ, the first: " << Printed(c.differing);
  // The tail is there: the last picture is frame 299, then black until the sound ends.
  EXPECT_GT(frames, 299 + 80);

  // The sound is the run's, sample for sample.
  ASSERT_EQ(harness::Shell("ffmpeg -v error -i show.mkv -map 0:a -f s16le sound.raw"), 0);
  const std::string wav = Slurp("music.wav");
  ASSERT_GT(wav.size(), 44u);
  const std::string sound = Slurp("sound.raw");
  EXPECT_EQ(sound.size(), wav.size() - 44);
  EXPECT_TRUE(sound == wav.substr(44)) << "the decoded sound differs from the run's";
}

TEST(Video, AtSixtyFramesASecondEachFrameShowsThePictureThatStandsAtItsTime) {
  REQUIRE_FFMPEG();
  const int64_t period = kUnitsPerSecond / 60;
  for (const bool sound : {true, false}) {
    harness::TempDir dir;
    const Result r =
        Capture(std::string("--seed 1 --key-at 40 --fps 60 --quality lossless --size 640x480 --video 60.mkv") +
                (sound ? "" : " --no-sound"));
    ASSERT_EQ(r.code, 0) << r.err;
    const Reference ref = RunReference(1, kKeyAt, !sound);
    const auto probe = Probe("60.mkv");
    const Fields* video = StreamOf(probe, "video");
    ASSERT_TRUE(video != nullptr);
    EXPECT_EQ(StreamOf(probe, "audio") != nullptr, sound) << "an audio track only with sound";
    EXPECT_EQ(video->at("r_frame_rate"), "60/1");
    // With sound the video lasts as long as the sound; without, it ends one
    // frame after the last picture.
    const int64_t frames = FrameCount(ref, period, sound);
    EXPECT_EQ(video->at("nb_read_frames"), std::to_string(frames)) << sound;
    const Comparison c = CompareFrames("60.mkv", ref, 640, 480, period, sound, 0.0);
    EXPECT_EQ(c.frames, frames) << sound;
    EXPECT_TRUE(c.differing.empty()) << c.differing.size() << " frames differ, the first: " << Printed(c.differing);
    // Some pictures fall between frames: 60 of 70.086 a second are seen.
    if (!sound) {
      EXPECT_LT(frames, static_cast<int64_t>(ref.shots.size()));
    }
  }
}

TEST(Video, At320x200TheFramesAreTheRawPicturesWithFiveToSixPixels) {
  REQUIRE_FFMPEG();
  harness::TempDir dir;
  const Result r = Capture("--seed 2 --key-at 40 --no-sound --size 320x200 --quality lossless --video raw.mkv");
  ASSERT_EQ(r.code, 0) << r.err;
  const Reference ref = RunReference(2, kKeyAt, true);
  const auto probe = Probe("raw.mkv");
  const Fields* video = StreamOf(probe, "video");
  ASSERT_TRUE(video != nullptr);
  EXPECT_EQ(video->at("width"), "320");
  EXPECT_EQ(video->at("height"), "200");
  EXPECT_EQ(video->at("sample_aspect_ratio"), "5:6");
  const Comparison c = CompareFrames("raw.mkv", ref, 320, 200, kUnitsPerRefresh, false, 0.0);
  EXPECT_EQ(c.frames, FrameCount(ref, kUnitsPerRefresh, false));
  EXPECT_TRUE(c.differing.empty()) << c.differing.size() << " frames differ, the first: " << Printed(c.differing);
}

TEST(Video, TheDefaultIsH264AndAacAt1440x1080ShowingTheRun) {
  REQUIRE_FFMPEG();
  harness::TempDir dir;
  // An existing file is replaced by the finished video.
  { std::ofstream("show.mp4") << "an older video"; }
  const Result r = Capture("--seed 1 --key-at 40 --video show.mp4");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"show.mp4"}));
  const Reference ref = RunReference(1, kKeyAt, false);
  const auto probe = Probe("show.mp4");
  const Fields* video = StreamOf(probe, "video");
  const Fields* audio = StreamOf(probe, "audio");
  ASSERT_TRUE(video != nullptr && audio != nullptr);
  EXPECT_EQ(video->at("codec_name"), "h264");
  EXPECT_EQ(video->at("pix_fmt"), "yuv420p");
  EXPECT_EQ(video->at("color_space"), "bt709");
  EXPECT_EQ(video->at("width"), "1440");
  EXPECT_EQ(video->at("height"), "1080");
  EXPECT_EQ(video->at("sample_aspect_ratio"), "1:1");
  EXPECT_EQ(video->at("r_frame_rate"), "35043/500");  // 70.086 exactly: every picture one frame
  const int64_t frames = FrameCount(ref, kUnitsPerRefresh, true);
  EXPECT_EQ(video->at("nb_read_frames"), std::to_string(frames));
  EXPECT_EQ(audio->at("codec_name"), "aac");
  EXPECT_EQ(audio->at("sample_rate"), "44100");
  EXPECT_EQ(audio->at("channels"), "2");
  // The sound lasts to the run's end (AAC counts in blocks of 1024 samples).
  const double run_seconds = static_cast<double>(ref.end_time) / static_cast<double>(kUnitsPerSecond);
  EXPECT_NEAR(std::stod(audio->at("duration")), run_seconds, 0.03);
  // Close to the window's picture, frame by frame (H.264 at CRF 18 in 4:2:0):
  // black at 0, the opening, the closing effect and the black tail.
  const Comparison c = CompareFrames("show.mp4", ref, 1440, 1080, kUnitsPerRefresh, true, 3.0,
                                     {0, 1, 20, 39, 120, 250, 299, 300, frames - 1});
  EXPECT_EQ(c.frames, frames);
  EXPECT_TRUE(c.differing.empty()) << "frames far from the picture: " << Printed(c.differing) << "(worst mean error "
                                   << c.worst << ")";
  // And the colours converted right: close wherever there is no edge.
  EXPECT_LE(WorstInFlatCells("show.mp4", ref, 1440, 1080, kUnitsPerRefresh, true, {20, 39, 120, 250, 299}), 8);
}

// What the web video's encoder is handed, frame for frame: each the picture
// that stands at its time, converted whole (the tool converts only what
// changed, copies rows that repeat, and hands frames from buffers that take
// turns while the pipe still reads them). A stand-in for ffmpeg hashes each
// frame as it comes; the expected frames are hashed alike. The picture lies
// one row down between black bars, so that its 2 x 2 blocks straddle them.
TEST(Video, TheWebVideosEncoderIsHandedEachPictureConvertedByteForByte) {
  harness::TempDir dir;
  const int width = 1440, height = 1082;
  const std::size_t bytes = capture::YuvFrameBytes(width, height);
  const std::string split = "split -b " + std::to_string(bytes) + " --filter='md5sum >>\"$HASHES\"' -";
  fs::create_directory("bin");
  { std::ofstream("bin/ffmpeg") << "#!/bin/sh\n" << split << " <&3\n"; }
  fs::permissions("bin/ffmpeg", fs::perms::owner_all);
  const Result r = Capture("--seed 1 --key-at 40 --no-sound --size 1440x1082 --video show.mp4",
                           "HASHES=$PWD/handed.txt PATH=$PWD/bin:$PATH");
  ASSERT_EQ(r.code, 0) << r.err;

  const Reference ref = RunReference(1, kKeyAt, true);
  const int64_t frames = FrameCount(ref, kUnitsPerRefresh, false);
  std::FILE* hash = ::popen(("HASHES=$PWD/expected.txt " + split).c_str(), "w");
  ASSERT_NE(hash, nullptr);
  std::vector<uint8_t> yuv(bytes);
  for (int64_t n = 0; n < frames; ++n) {
    const std::vector<uint32_t> pixels = ExpectedPixels(ref, Standing(ref, n * kUnitsPerRefresh, false), width, height);
    capture::ToYuv420(pixels.data(), width, width, height, 0, width - 1, 0, height - 1, yuv.data());
    ASSERT_EQ(std::fwrite(yuv.data(), 1, bytes, hash), bytes);
  }
  ASSERT_EQ(::pclose(hash), 0);
  const std::vector<std::string> handed = Lines(Slurp("handed.txt"));
  const std::vector<std::string> expected = Lines(Slurp("expected.txt"));
  ASSERT_EQ(handed.size(), static_cast<std::size_t>(frames));
  ASSERT_EQ(expected.size(), handed.size());
  std::vector<int64_t> differing;
  for (std::size_t n = 0; n < handed.size(); ++n) {
    if (handed[n] != expected[n]) differing.push_back(static_cast<int64_t>(n));
  }
  EXPECT_TRUE(differing.empty()) << differing.size() << " frames differ, the first: " << Printed(differing);
}

TEST(Video, FormatsRatesAndNamesAsAsked) {
  REQUIRE_FFMPEG();
  struct Case {
    std::string args;
    std::string file;
    std::string container, codec, size, rate, aspect;
    int64_t period;
  };
  // A key before the first picture: 261 pictures, no sound, quick. The last
  // name is one ffmpeg would read as a protocol and a pattern.
  const std::vector<Case> cases = {
      {"--size 320x200 --video raw.mp4", "raw.mp4", "mov,mp4,m4a,3gp,3g2,mj2", "h264", "320x200", "35043/500", "5:6",
       kUnitsPerRefresh},
      {"--fps 30 --size 640x480 --video web.mkv", "web.mkv", "matroska,webm", "h264", "640x480", "30/1", "1:1",
       kUnitsPerSecond / 30},
      {"--fps 50 --size 800x480 --quality lossless --video 'pipe:1 %d.mkv'", "pipe:1 %d.mkv", "matroska,webm", "ffv1",
       "800x480", "50/1", "1:1", kUnitsPerSecond / 50},
  };
  const Reference ref = RunReference(1, 0, true);
  for (const Case& c : cases) {
    harness::TempDir dir;
    const Result r = Capture("--seed 1 --key-at 0 --no-sound " + c.args);
    ASSERT_EQ(r.code, 0) << c.args << ": " << r.err;
    EXPECT_EQ(r.out, "No sound card detected.\n" + std::string(sequencer::kClosingLine) + "\n") << c.args;
    EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{c.file})) << c.args;
    const auto probe = Probe(c.file);
    const Fields* video = StreamOf(probe, "video");
    ASSERT_TRUE(video != nullptr) << c.args;
    EXPECT_EQ(probe.back().at("format_name"), c.container) << c.args;
    EXPECT_EQ(video->at("codec_name"), c.codec) << c.args;
    EXPECT_EQ(video->at("width") + "x" + video->at("height"), c.size) << c.args;
    EXPECT_EQ(video->at("r_frame_rate"), c.rate) << c.args;
    EXPECT_EQ(video->at("sample_aspect_ratio"), c.aspect) << c.args;
    EXPECT_EQ(video->at("nb_read_frames"), std::to_string(FrameCount(ref, c.period, false))) << c.args;
  }
}

TEST(Video, BadValuesAndCombinationsExit64WithOneLineAndStartNothing) {
  const std::vector<std::string> cases = {
      "--video show.avi",
      "--video show",
      "--video .mp4",
      "--video ''",
      "--video show.mp4/",
      "--video show.mp4 --quality lossless",
      "--size 640x480",
      "--fps 60",
      "--quality web",
      "--video s.mp4 --size 642x481",
      "--video s.mp4 --size 638x480",
      "--video s.mp4 --size 3842x2160",
      "--video s.mp4 --size 640x2162",
      "--video s.mp4 --size 320x240",
      "--video s.mp4 --size 1440",
      "--video s.mp4 --size x1080",
      "--video s.mp4 --size 1440X1080",
      "--video s.mp4 --fps 70",
      "--video s.mp4 --fps 24",
      "--video s.mp4 --fps 60.0",
      "--video s.mp4 --quality best",
      "--video s.mp4 --quality",
  };
  for (const std::string& args : cases) {
    harness::TempDir dir;
    harness::ExpectUsageError(Capture(args), "vorka-capture", dir.path(), args);
  }
}

// Failures of the export: one line, the exit code, nothing left behind, and
// a video that was there before is untouched.
TEST(Video, FailuresSayOneLineAndLeaveNothingBehind) {
  REQUIRE_FFMPEG();
  struct Case {
    std::string what;
    std::string setup;   // shell commands run first in the directory
    std::string prefix;  // before the tool, in the same shell
    std::string target;  // the --video FILE
    int code;
    std::vector<std::string> parts;  // what the one line on standard error must hold
  };
  const bool root = ::geteuid() == 0;
  // Root may write anywhere but /sys.
  const std::string readonly = root ? "/sys/show.mp4" : "ro/show.mp4";
  const std::string fake =
      "mkdir bin; printf '#!/bin/sh\\nhead -c 100 <&3 >/dev/null\\n"
      "echo \"[fake @ 0x1] Invalid data found when processing input\" >&2\\nexit 1\\n' >bin/ffmpeg;"
      "chmod +x bin/ffmpeg";
  const std::vector<Case> cases = {
      {"no ffmpeg", "", "PATH=/nonexistent", "show.mp4", 69, {"ffmpeg", "install Debian's ffmpeg package"}},
      {"ffmpeg not executable", "mkdir bin; touch bin/ffmpeg", "PATH=$PWD/bin", "show.mp4", 69, {"install"}},
      {"ffmpeg only in the working directory",
       "cp \"$(command -v ffmpeg)\" ffmpeg",
       "PATH=:",
       "show.mp4",
       69,
       {"install Debian's ffmpeg package"}},
      {"a directory that cannot be written",
       root ? "" : "mkdir -m 555 ro",
       "",
       readonly,
       74,
       {"cannot write '" + readonly + "': "}},
      {"a directory in the way", "mkdir show.mp4", "", "show.mp4", 74, {"cannot write 'show.mp4': Is a directory"}},
      {"a missing directory", "", "", "no/show.mp4", 74, {"cannot write 'no/show.mp4': No such file or directory"}},
      {"ffmpeg failing",
       fake,
       "PATH=$PWD/bin:$PATH",
       "show.mp4",
       74,
       {"ffmpeg failed: [fake @ 0x1] Invalid data found when processing input"}},
      // A full disk, as a file size limit (sh counts 512-byte blocks): ffmpeg's own write fails.
      {"a disk full early", "", "ulimit -f 40; trap '' XFSZ;", "show.mp4", 74, {"ffmpeg failed: ", "File too large"}},
      {"a disk full late", "", "ulimit -f 300; trap '' XFSZ;", "show.mp4", 74, {"ffmpeg failed: ", "File too large"}},
  };
  for (const Case& c : cases) {
    harness::TempDir dir;
    if (!c.setup.empty()) {
      ASSERT_EQ(harness::Shell(c.setup), 0) << c.what;
    }
    if (c.target == "show.mp4" && !fs::exists("show.mp4")) std::ofstream("show.mp4") << "an older video";
    const std::set<std::string> before = Entries(dir.path());
    const std::string old = fs::is_regular_file("show.mp4") ? Slurp("show.mp4") : "";
    const Result r = Capture("--seed 1 --key-at 40 --video '" + c.target + "'", c.prefix);
    EXPECT_EQ(r.code, c.code) << c.what << ": " << r.err;
    EXPECT_EQ(Lines(r.err).size(), 1u) << c.what << ": " << r.err;
    EXPECT_EQ(r.err.rfind("vorka-capture: ", 0), 0u) << c.what << ": " << r.err;
    for (const std::string& part : c.parts) EXPECT_NE(r.err.find(part), std::string::npos) << c.what << ": " << r.err;
    EXPECT_EQ(Entries(dir.path()), before) << c.what << ": nothing left, nothing taken";
    if (fs::is_regular_file("show.mp4")) {
      EXPECT_EQ(Slurp("show.mp4"), old) << c.what;
    }
    // When the export could not start, the show did not either.
    if (c.code == 69 || c.parts[0].rfind("cannot", 0) == 0) {
      EXPECT_EQ(r.out, "") << c.what;
    }
  }
}

// ffmpeg behind a wrapper that says its process number (in ffmpeg.pid),
// and a script that starts the export in the background ($pid) and waits
// until the video is being written.
std::string ExportUnderWay(const std::string& args) {
  EXPECT_EQ(harness::Shell("mkdir bin; printf '#!/bin/sh\\necho $$ >\"$PIDFILE\"\\nexec %s \"$@\"\\n' "
                           "\"$(command -v ffmpeg)\" >bin/ffmpeg; chmod +x bin/ffmpeg"),
            0);
  // (Signals at their defaults: a shell starts a job of `&` with SIGINT ignored.)
  return "PIDFILE=$PWD/ffmpeg.pid PATH=$PWD/bin:$PATH env --default-signal=INT,QUIT '" +
         std::string(VORKA_CAPTURE_PATH) + "' " + args +
         " >out.txt 2>err.txt & pid=$!\n"
         "for i in $(seq 1000); do [ -n \"$(find . -maxdepth 1 -name '.show-*.mp4' -size +100k)\" ] && break; "
         "sleep 0.01; done\n";
}

// ffmpeg's process number, as its wrapper wrote it.
std::string FfmpegPid() {
  std::string pid = Slurp("ffmpeg.pid");
  return pid.substr(0, pid.find('\n'));
}

void ExpectOnlyTheOlderVideo(const harness::TempDir& dir, const std::string& what) {
  EXPECT_EQ(Slurp("show.mp4"), "an older video") << what;
  for (const char* ours : {"bin", "ffmpeg.pid", "out.txt", "err.txt", "status.txt"}) fs::remove_all(ours);
  EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"show.mp4"})) << what;
}

TEST(Video, AnInterruptedExportEndsFfmpegAndLeavesNothing) {
  REQUIRE_FFMPEG();
  harness::TempDir dir;
  { std::ofstream("show.mp4") << "an older video"; }
  const std::string script = ExportUnderWay("--seed 1 --video show.mp4") +
                             // Then Ctrl+C.
                             "kill -INT $pid; wait $pid; echo $? >status.txt\n";
  ASSERT_EQ(harness::Shell(script), 0);
  EXPECT_EQ(Slurp("status.txt"), "130\n") << "ended by the signal, raised again";
  EXPECT_EQ(Slurp("err.txt"), "");
  const std::string pid = FfmpegPid();
  ASSERT_FALSE(pid.empty());
  EXPECT_NE(harness::Shell("kill -0 " + pid + " 2>/dev/null"), 0) << "ffmpeg is still running";  // (reaped by us)
  ExpectOnlyTheOlderVideo(dir, "Ctrl+C");
}

// ffmpeg told to stop stops reading its input without ending (it waits for
// its sound reader, which waits for sound); ended any other way, it closes
// its pipes. Either way the export ends with its own failure at once. And a
// crash of the tool takes ffmpeg with it.
TEST(Video, AnExportEndsAtOnceWhenFfmpegStopsOrTheToolCrashes) {
  REQUIRE_FFMPEG();
  struct Case {
    const char* what;
    const char* signal;
    bool to_ffmpeg;
    const char* status;
    const char* line;  // its start ("" for none)
  };
  const Case cases[] = {
      {"SIGTERM to ffmpeg", "TERM", true, "74", "vorka-capture: ffmpeg failed: it stopped reading its input"},
      {"SIGINT to ffmpeg", "INT", true, "74", "vorka-capture: ffmpeg failed: it stopped reading its input"},
      {"SIGKILL to ffmpeg", "KILL", true, "74", "vorka-capture: ffmpeg failed: it was ended by signal 9"},
      {"the tool crashing (SEGV)", "SEGV", false, "139", ""},
      {"the tool aborting (ABRT)", "ABRT", false, "134", ""},
  };
  for (const Case& c : cases) {
    harness::TempDir dir;
    { std::ofstream("show.mp4") << "an older video"; }
    // Bounded, so that a hang fails the case (124) instead of the suite.
    const std::string script = "ulimit -c 0\n" + ExportUnderWay("--seed 1 --video show.mp4") + "kill -" +
                               c.signal + " " + (c.to_ffmpeg ? "$(cat ffmpeg.pid)" : "$pid") +
                               "\n"
                               "( sleep 30; kill -KILL $pid 2>/dev/null ) & guard=$!\n"
                               "wait $pid; echo $? >status.txt; kill $guard 2>/dev/null\n";
    ASSERT_EQ(harness::Shell(script), 0)
        << c.what;
    EXPECT_EQ(Slurp("status.txt"), std::string(c.status) + "\n") << c.what << ": " << Slurp("err.txt");
    const std::vector<std::string> lines = Lines(Slurp("err.txt"));
    if (*c.line == '\0') {
      EXPECT_TRUE(lines.empty()) << c.what << ": " << Slurp("err.txt");
    } else {
      ASSERT_EQ(lines.size(), 1u) << c.what << ": " << Slurp("err.txt");
      EXPECT_EQ(lines[0].rfind(c.line, 0), 0u) << c.what << ": " << lines[0];
    }
    // ffmpeg ended: a crash sends it SIGKILL as the tool dies (and the
    // system's first process reaps it when it gets round to it).
    const std::string pid = FfmpegPid();
    ASSERT_FALSE(pid.empty()) << c.what;
    EXPECT_EQ(harness::Shell("for i in $(seq 50); do s=$(cut -d' ' -f3 /proc/" + pid +
                             "/stat 2>/dev/null); [ -z \"$s\" ] || [ \"$s\" = Z ] && exit 0; sleep 0.01; done; exit 1"),
              0)
        << c.what << ": ffmpeg is still running";
    ExpectOnlyTheOlderVideo(dir, c.what);
  }
}

TEST(Video, OnATerminalAProgressLineIsDrawnAndErasedBeforeEveryOtherLine) {
  REQUIRE_FFMPEG();
  harness::TempDir dir;
  // Standard output and error on one pseudo-terminal, as in a shell.
  const std::string script =
      "import os, pty, sys\n"
      "pid, fd = pty.fork()\n"
      "if pid == 0:\n"
      "    os.execv(sys.argv[1], sys.argv[1:])\n"
      "data = b''\n"
      "while True:\n"
      "    try:\n"
      "        chunk = os.read(fd, 65536)\n"
      "    except OSError:\n"
      "        break\n"
      "    if not chunk:\n"
      "        break\n"
      "    data += chunk\n"
      "_, status = os.waitpid(pid, 0)\n"
      "open('tty.txt', 'wb').write(data)\n"
      "sys.exit(os.waitstatus_to_exitcode(status))\n";
  { std::ofstream("on_a_terminal.py") << script; }
  ASSERT_EQ(harness::Shell(std::string("python3 on_a_terminal.py '") + VORKA_CAPTURE_PATH +
                           "' --seed 1 --key-at 300 --size 640x480 --video show.mkv"),
            0);
  const std::string tty = Slurp("tty.txt");
  const std::string erase = "\r\033[K";
  EXPECT_NE(tty.find("\rvorka-capture: ["), std::string::npos) << tty;
  EXPECT_NE(tty.find(" pictures  "), std::string::npos) << tty;
  EXPECT_NE(tty.find("%  "), std::string::npos) << tty;
  // The console's lines start on a clean line; the line is gone at the end.
  EXPECT_EQ(tty.rfind("Sound card detected successfully.\r\n", 0), 0u) << tty;
  EXPECT_NE(tty.find(erase + "VORKA, a 64 kB intro by DEMO TEAM, released 2026\r\n"), std::string::npos) << tty;
  EXPECT_EQ(tty.substr(tty.size() - erase.size()), erase) << tty;
}

}  // namespace
