#pragma once
// The run as a finished video: every picture scaled by the window's own
// scaler, in time with the sound, through ffmpeg into a temporary file
// beside the target, renamed to it only when the video is complete.
#include <cstdint>
#include <string>
#include <vector>

#include "encoder.h"
#include "platform/platform.h"
#include "scaler/letterbox.h"
#include "scaler/scaler.h"

namespace capture {

// The tool's exit codes beside the intro's own: an output it cannot write
// (ffmpeg's failures included), and an ffmpeg it cannot run.
constexpr int kOutputError = 74;
constexpr int kNoEncoder = 69;

// "cannot write 'PATH': REASON", the line of a failed output.
std::string CannotWrite(const std::string& path, int err);

enum class Quality { kWeb, kLossless };

struct FrameRate {
  const char* name;    // as the option takes it
  const char* ffmpeg;  // as ffmpeg takes it, exactly
  int64_t units;       // virtual time per frame
};
// 70.086 (every picture a frame, the default), 60, 50 and 30.
extern const FrameRate kFrameRates[4];

struct VideoSettings {
  std::string path;  // FILE as given
  int width = 1440;
  int height = 1080;
  FrameRate rate = kFrameRates[0];
  Quality quality = Quality::kWeb;
  bool sound = true;  // false: no audio track
};

// The raw picture, unscaled, at 5:6 pixels.
constexpr int kRawWidth = 320;
constexpr int kRawHeight = 200;

// ffmpeg's container for FILE's extension, or nullptr when this quality
// cannot be written there: web in .mp4 or .mkv, lossless in .mkv.
const char* ContainerFor(const std::string& path, Quality quality);

// The encoding, the same for the export and for anyone measuring it: frames
// from `frames`, for the web as BT.709 limited-range yuv420p (see yuv.h),
// lossless as raw 32-bit RGB (B, G, R and a byte left over, as the scaler
// writes them), sound as 16-bit stereo at 44100 Hz from `sound` (with
// settings.sound), the video to `output`. Every name is given as a file
// protocol name, so nothing in it is read as an option or a protocol.
std::vector<std::string> EncoderArguments(const VideoSettings& settings, const std::string& frames,
                                          const std::string& sound, const std::string& output);

// Where the scaler's picture goes in a frame of the settings' size.
scaler::Rect PictureArea(const VideoSettings& settings);

class VideoExport {
 public:
  VideoExport() = default;
  VideoExport(const VideoExport&) = delete;
  VideoExport& operator=(const VideoExport&) = delete;
  ~VideoExport() { Abort(); }

  // Creates the temporary output and starts `ffmpeg`. 0, or the exit code of
  // the failure (kOutputError, or kNoEncoder for an ffmpeg it cannot run) with
  // its line in failure().
  int Start(const VideoSettings& settings, const std::string& ffmpeg);
  bool active() const { return encoder_.running(); }

  // The run as it goes, each at the virtual time it happens: a picture
  // taken, the return to text mode, sound rendered (up to `time`).
  void Picture(int64_t time, const uint8_t* screen, const uint8_t* palette);
  void TextMode(int64_t time);
  void Sound(int64_t time, const int16_t* frames, std::size_t count);

  // The run ended at `time`: the last frames, ffmpeg's end, and the rename.
  // 0, or kOutputError with the line in failure().
  int Finish(int64_t time);
  // Ends ffmpeg and removes the temporary output (every ending but a
  // finished video); harmless when there is none.
  void Abort();

  bool failed() const { return !failure_.empty(); }
  const std::string& failure() const { return failure_; }
  int64_t frames_written() const { return next_frame_; }

 private:
  // Writes every frame whose time lies before `time`.
  void FramesBefore(int64_t time);
  void WriteFrame(bool black);
  // Rows top..bottom of frame_ (its picture's columns) into `out` as the
  // encoder takes them: converted for the web, copied for lossless.
  void Encode(int top, int bottom, uint8_t* out);
  // The oldest waiting picture becomes the one that stands.
  void TakeOldest();
  void Fail(const std::string& line);
  void EncoderFailed(int status);

  VideoSettings settings_;
  std::string temporary_;  // the output's name while it is written
  int output_ = -1;
  Encoder encoder_;
  scaler::SharpScaler scaler_;
  scaler::Rect area_{};
  std::vector<uint32_t> frame_;  // the whole frame, bars included
  // The frames as they are handed to the encoder, which may read each for
  // a while after (see Encoder::FrameBuffers): they take turns, and each
  // brings up to date only the rows that changed since it last held a frame.
  struct Out {
    uint8_t* bytes;
    int top, bottom;  // its rows that are out of date (top > bottom: none)
  };
  std::vector<uint8_t> out_memory_;  // page-aligned within
  std::vector<Out> outs_;
  std::size_t current_ = 0;  // the buffer handed last
  std::size_t out_bytes_ = 0;
  // Pictures taken whose frames are not written yet: with sound, the frames
  // trail the sound a little, so that ffmpeg, whichever input it reads,
  // finds sound up to the frame and beyond (it reads a block of sound
  // before it reads on). Oldest first.
  struct Shot {
    int64_t time;
    uint8_t screen[64000];
    uint8_t palette[platform::kPaletteBytes];
  };
  std::vector<Shot> waiting_;
  std::size_t waiting_first_ = 0;
  std::size_t waiting_count_ = 0;
  // The picture that stands at the next frame, and the one the frame holds.
  uint8_t screen_[64000] = {};
  uint8_t palette_[platform::kPaletteBytes] = {};
  scaler::ShownPicture shown_;
  bool standing_ = false;  // a picture stands (else black: before the first)
  bool pictured_ = false;           // a picture was taken
  int64_t last_picture_ = 0;        // time of the last picture taken
  int64_t black_from_ = INT64_MAX;  // the text screen: black from this time on
  int64_t next_frame_ = 0;
  std::string failure_;
};

}  // namespace capture
