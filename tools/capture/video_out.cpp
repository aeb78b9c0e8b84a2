#include "video_out.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/colour.h"
#include "platform/show_clock.h"
#include "platform/program.h"
#include "shell/options.h"
#include "system.h"
#include "yuv.h"

namespace capture {

namespace {

using platform::show_clock::kUnitsPerRefresh;
using platform::show_clock::kUnitsPerSecond;

bool EndsWith(const std::string& text, const char* end) {
  const std::size_t n = std::strlen(end);
  if (text.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    const char c = text[text.size() - n + i];
    if ((c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != end[i]) return false;
  }
  return true;
}

// ffmpeg's own lines may hold anything; ours stay one line.
std::string OneLine(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) {
      static const char kDigits[] = "0123456789abcdef";
      out += "\\x";
      out += kDigits[b >> 4];
      out += kDigits[b & 15];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

const FrameRate kFrameRates[4] = {
    {"70.086", "35043/500", kUnitsPerRefresh},
    {"60", "60", kUnitsPerSecond / 60},
    {"50", "50", kUnitsPerSecond / 50},
    {"30", "30", kUnitsPerSecond / 30},
};
static_assert(kUnitsPerSecond % 60 == 0 && kUnitsPerSecond % 50 == 0, "every frame time is exact");

namespace {

// How far the sound runs ahead of the frames. ffmpeg takes sound up to the
// time its video has reached, plus one block of its sound encoder (FLAC's
// 4608 samples, 104 ms) and one block it reads (1024 samples, 23 ms): that
// much sound must be there when it asks, or it waits for the sound while
// the frames wait for it.
constexpr int64_t kSoundLead = 250 * platform::show_clock::kUnitsPerMs;
// Pictures of that stretch plus one frame at the slowest rate, with room to spare.
constexpr std::size_t kWaitingPictures = 32;
// The output as ffmpeg opens it: the descriptor it is handed.
const char* const kOutputName = sys::kEncoderOutput;

}  // namespace

const char* ContainerFor(const std::string& path, Quality quality) {
  const std::size_t slash = path.find_last_of(sys::kSeparators);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.size() <= 4) return nullptr;  // a name is more than its extension
  if (EndsWith(name, ".mkv")) return "matroska";
  if (EndsWith(name, ".mp4") && quality == Quality::kWeb) return "mp4";
  return nullptr;
}

scaler::Rect PictureArea(const VideoSettings& settings) {
  if (settings.width == kRawWidth && settings.height == kRawHeight) return {0, 0, kRawWidth, kRawHeight};
  return scaler::Letterbox(settings.width, settings.height);
}

std::vector<std::string> EncoderArguments(const VideoSettings& s, const std::string& frames, const std::string& sound,
                                          const std::string& output) {
  const bool raw = s.width == kRawWidth && s.height == kRawHeight;
  const bool web = s.quality == Quality::kWeb;
  const char* container = ContainerFor(s.path, s.quality);
  std::vector<std::string> a = {"ffmpeg", "-hide_banner", "-nostdin", "-nostats", "-loglevel", "error"};
  // Raw inputs need no probing: ffmpeg is told what they are, and reads no
  // more of either before it starts than one block (a probe of seconds of
  // sound would wait for frames that wait for it).
  // The web video's frames come converted to what its encoder takes, and
  // said to be so; the lossless ones as the scaler wrote them.
  a.insert(a.end(), {"-probesize", "32", "-analyzeduration", "0", "-f", "rawvideo", "-pix_fmt", web ? "yuv420p" : "bgr0"});
  if (web) a.insert(a.end(), {"-color_range", "tv", "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709"});
  a.insert(a.end(), {"-video_size", std::to_string(s.width) + "x" + std::to_string(s.height), "-framerate",
                     s.rate.ffmpeg, "-i", frames});
  if (s.sound) {
    // ffmpeg takes sound only as far as its video encoder has got, which
    // trails the frames it was given by its look-ahead: the sound before
    // that waits in a queue long enough for seconds of it.
    a.insert(a.end(), {"-probesize", "32", "-analyzeduration", "0", "-thread_queue_size", "1024", "-f", "s16le", "-ar",
                       "44100", "-ac", "2", "-i", sound});
  }
  a.insert(a.end(), {"-map", "0:v"});
  if (s.sound) a.insert(a.end(), {"-map", "1:a"});
  // Square pixels, or the raw picture's 5:6, which players show at 4:3.
  std::string filters = raw ? "setsar=5/6" : "setsar=1";
  if (web) {
    // HD video is BT.709: converted so (by us), and said so, or players
    // shift the colours.
    a.insert(a.end(), {"-vf", filters, "-c:v", "libx264", "-crf", "18", "-color_range", "tv", "-colorspace", "bt709",
                       "-color_primaries", "bt709", "-color_trc", "bt709"});
    if (s.sound) a.insert(a.end(), {"-c:a", "aac", "-b:a", "192k"});
    // The index first, so that a site or a browser can play it while it loads.
    if (container != nullptr && std::strcmp(container, "mp4") == 0) a.insert(a.end(), {"-movflags", "+faststart"});
  } else {
    // Every frame a key frame, with checksums per slice: the archival form.
    a.insert(a.end(), {"-vf", filters, "-c:v", "ffv1", "-level", "3", "-g", "1", "-slices", "4", "-slicecrc", "1"});
    if (s.sound) a.insert(a.end(), {"-c:a", "flac"});
  }
  a.insert(a.end(), {"-f", container != nullptr ? container : "matroska", "-y", output});
  return a;
}

std::string CannotWrite(const std::string& path, int err) {
  return "cannot write " + shell::Quote(path) + ": " + std::strerror(err);
}

int VideoExport::Start(const VideoSettings& settings, const std::string& ffmpeg) {
  settings_ = settings;
  const std::string& path = settings.path;
  const auto cannot_write = [&](int err) {
    failure_ = CannotWrite(path, err);
    return kOutputError;
  };
  // A directory in the way is found now, not after the whole encoding.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return cannot_write(EISDIR);

  // The temporary name beside the target keeps its extension:
  // "dir/show.mp4" is written as "dir/.show-XXXXXX.mp4".
  const std::size_t slash = path.find_last_of(sys::kSeparators);
  const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  const std::string extension = name.substr(dot);
  const std::string stem = name.substr(0, std::min<std::size_t>(dot, 200));  // room for the rest in NAME_MAX
  std::string temporary = dir + "." + stem + "-XXXXXX" + extension;
  const int fd = sys::CreateTemporary(temporary, static_cast<int>(extension.size()));
  if (fd < 0) return cannot_write(-fd);
  if (!platform::RemoveOnEveryEnding(temporary.c_str(), fd)) {
    ::unlink(temporary.c_str());  // just made, surely ours
    ::close(fd);
    return cannot_write(ENAMETOOLONG);
  }
  temporary_ = temporary;
  output_ = fd;

  // The encoder reads the frames from descriptor 3, the sound from 4, and
  // writes the file it is handed as 5: no name of the user's reaches it.
  std::vector<std::string> args = EncoderArguments(settings, "pipe:3", "pipe:4", kOutputName);
  if (sys::kEncoderOutputFd != nullptr) args.insert(args.end() - 1, {"-fd", sys::kEncoderOutputFd});
  if (const int err = encoder_.Start(ffmpeg, args, settings.sound, output_); err != 0) {
    Abort();
    failure_ = "cannot run " + shell::Quote(ffmpeg) + ": " + std::strerror(err);
    // A program of that name that cannot be run is not the ffmpeg we want.
    if (err == ENOENT || err == EACCES || err == ENOEXEC) failure_ += " (install Debian's ffmpeg package)";
    return kNoEncoder;
  }

  area_ = PictureArea(settings);
  scaler_.Plan(area_.width, area_.height);
  scaler_.KeepInCaches();
  frame_.assign(static_cast<std::size_t>(settings.width) * static_cast<std::size_t>(settings.height), 0);
  const bool web = settings.quality == Quality::kWeb;
  out_bytes_ = web ? YuvFrameBytes(settings.width, settings.height) : frame_.size() * 4;
  // Each on pages of its own, so that a frame takes as few of the pipe's
  // buffers as it can.
  constexpr std::size_t kPage = 4096;
  const std::size_t stride = (out_bytes_ + kPage - 1) / kPage * kPage;
  const std::size_t count = encoder_.FrameBuffers(out_bytes_);
  out_memory_.assign(count * stride + kPage, 0);
  const auto aligned = (reinterpret_cast<uintptr_t>(out_memory_.data()) + kPage - 1) / kPage * kPage;
  outs_.resize(count);
  uint8_t* first = out_memory_.data() + (aligned - reinterpret_cast<uintptr_t>(out_memory_.data()));
  // Black throughout, the bars included, which stay so.
  if (web) {
    ToYuv420(frame_.data(), settings.width, settings.width, settings.height, 0, settings.width - 1, 0,
             settings.height - 1, first);
  }
  for (std::size_t i = 0; i < count; ++i) {
    outs_[i] = {first + i * stride, 0, -1};
    if (i > 0) std::memcpy(outs_[i].bytes, first, out_bytes_);
  }
  current_ = 0;
  std::memset(screen_, 0, sizeof screen_);
  std::memset(palette_, 0, sizeof palette_);
  waiting_.resize(kWaitingPictures);
  waiting_first_ = waiting_count_ = 0;
  standing_ = pictured_ = false;
  shown_.Forget();
  last_picture_ = 0;
  black_from_ = INT64_MAX;
  next_frame_ = 0;
  return 0;
}

void VideoExport::Fail(const std::string& line) {
  if (failure_.empty()) failure_ = line;
}

void VideoExport::EncoderFailed(int status) {
  std::string why;
  if (encoder_.stalled()) {
    // Nothing of its own is said in that case: how it ended is the reason.
    why = "it stopped reading its input; " + sys::DescribeEnding(status);
  } else if (!encoder_.last_line().empty()) {
    // It knows the output only by the descriptor it was handed.
    why = encoder_.last_line();
    for (std::size_t at; (at = why.find(kOutputName)) != std::string::npos;) {
      why.replace(at, std::strlen(kOutputName), shell::Quote(settings_.path));
    }
    why = OneLine(why);
  } else {
    why = sys::DescribeEnding(status);
  }
  Fail("ffmpeg failed: " + why);
}

void VideoExport::WriteFrame(bool black) {
  const uint8_t* screen = screen_;
  const uint8_t* palette = palette_;
  static const uint8_t kBlack[64000] = {};
  if (black) screen = palette = kBlack;  // colour 0 of an all-black palette everywhere
  uint32_t colours[256];
  platform::PaletteToXrgb(palette, colours);
  // As in the window: only the pixels that look different from the frame
  // before are scaled again.
  scaler::Span changed[kRawHeight];
  shown_.Next(screen, colours, changed);
  uint32_t* at = frame_.data() + static_cast<std::ptrdiff_t>(area_.y) * settings_.width + area_.x;
  const auto [first, last] = scaler_.Scale(screen, colours, changed, at, settings_.width);
  if (first <= last) {
    for (Out& o : outs_) {
      o.top = o.top <= o.bottom ? std::min(o.top, area_.y + first) : area_.y + first;
      o.bottom = std::max(o.bottom, area_.y + last);
    }
    // A changed frame takes the next buffer, and only what the scaler wrote
    // since that buffer's last frame is encoded again. A frame like the one
    // before is the buffer just handed, handed again: it costs nothing here,
    // and every other buffer has still been handed once since its own last.
    current_ = (current_ + 1) % outs_.size();
    Out& out = outs_[current_];
    Encode(out.top, out.bottom, out.bytes);
    out.top = 0;
    out.bottom = -1;
  }
  if (!encoder_.WriteVideo(outs_[current_].bytes, out_bytes_)) {
    EncoderFailed(encoder_.Finish());
    return;
  }
  ++next_frame_;
}

void VideoExport::Encode(int top, int bottom, uint8_t* out) {
  const std::size_t width = static_cast<std::size_t>(settings_.width);
  if (settings_.quality == Quality::kLossless) {
    std::memcpy(out + static_cast<std::size_t>(top) * width * 4, frame_.data() + static_cast<std::size_t>(top) * width,
                static_cast<std::size_t>(bottom - top + 1) * width * 4);
    return;
  }
  // Whole 2 x 2 blocks of the picture's columns. The scaler makes most rows
  // as copies of the row above (a source row covers several): a pair of
  // rows that repeats the pair above gives the same samples, copied.
  const auto repeats = [&](int y) { return scaler_.RowRepeats(y - area_.y); };
  const int x0 = area_.x & ~1, x1 = (area_.x + area_.width - 1) | 1;
  const auto convert = [&](int y0, int y1) {
    ToYuv420(frame_.data(), settings_.width, settings_.width, settings_.height, x0, x1, y0, y1, out);
  };
  const std::size_t luma = width * static_cast<std::size_t>(settings_.height);
  top &= ~1;
  bottom |= 1;
  int from = top;  // the first row not yet done
  for (int y = top + 2; y < bottom; y += 2) {
    if (!repeats(y - 1) || !repeats(y) || !repeats(y + 1)) continue;
    if (from < y) convert(from, y - 1);
    std::memcpy(out + static_cast<std::size_t>(y) * width, out + static_cast<std::size_t>(y - 2) * width, 2 * width);
    for (const std::size_t plane : {luma, luma + luma / 4}) {
      uint8_t* row = out + plane + static_cast<std::size_t>(y / 2) * (width / 2);
      std::memcpy(row, row - width / 2, width / 2);
    }
    from = y + 2;
  }
  if (from < bottom) convert(from, bottom);
}

void VideoExport::TakeOldest() {
  const Shot& shot = waiting_[waiting_first_];
  std::memcpy(screen_, shot.screen, sizeof screen_);
  std::memcpy(palette_, shot.palette, sizeof palette_);
  standing_ = true;
  waiting_first_ = (waiting_first_ + 1) % waiting_.size();
  --waiting_count_;
}

void VideoExport::FramesBefore(int64_t time) {
  while (!failed() && encoder_.running() && next_frame_ * settings_.rate.units < time) {
    // The frame at t shows the last picture taken at or before t.
    const int64_t t = next_frame_ * settings_.rate.units;
    while (waiting_count_ > 0 && waiting_[waiting_first_].time <= t) TakeOldest();
    WriteFrame(!standing_ || t >= black_from_);
  }
}

void VideoExport::Picture(int64_t time, const uint8_t* screen, const uint8_t* palette) {
  if (failed() || !encoder_.running()) return;
  if (waiting_count_ == waiting_.size()) {
    // Never so far behind in this show; if it were, the oldest is due now.
    FramesBefore(waiting_[waiting_first_].time);
    TakeOldest();
  }
  Shot& shot = waiting_[(waiting_first_ + waiting_count_) % waiting_.size()];
  shot.time = time;
  std::memcpy(shot.screen, screen, sizeof shot.screen);
  std::memcpy(shot.palette, palette, sizeof shot.palette);
  ++waiting_count_;
  pictured_ = true;
  last_picture_ = time;
  // Without sound nothing needs to lead: every frame before this picture is due.
  if (!settings_.sound) FramesBefore(time);
}

void VideoExport::TextMode(int64_t time) {
  // The last picture stays for its refresh, as on a monitor; then the text
  // screen, black, while the music fades. Without sound there is no such tail.
  if (settings_.sound && pictured_) black_from_ = std::max(time, last_picture_ + kUnitsPerRefresh);
}

void VideoExport::Sound(int64_t time, const int16_t* frames, std::size_t count) {
  if (!settings_.sound || failed() || !encoder_.running()) return;
  if (!encoder_.WriteSound(frames, count)) {
    EncoderFailed(encoder_.Finish());
    return;
  }
  // The sound is written up to `time`; the frames follow it at a distance.
  FramesBefore(time - kSoundLead);
}

int VideoExport::Finish(int64_t time) {
  if (!failed() && encoder_.running()) {
    // With sound the video lasts as long as the sound; without, it ends one
    // frame after the last picture.
    if (settings_.sound) encoder_.EndSound();
    FramesBefore(settings_.sound ? time : last_picture_ + settings_.rate.units);
  }
  if (!failed() && encoder_.running()) {
    // It says only errors, and some it says without failing: a file it
    // could not close is short, but its exit code is 0.
    const int status = encoder_.Finish();
    if (!sys::Succeeded(status) || !encoder_.last_line().empty()) EncoderFailed(status);
  }
  if (!failed()) {
    // On the disk before it takes the name: a replaced video is never half a video.
    if (const int err = sys::CommitFile(output_, temporary_, settings_.path); err != 0) {
      Fail(CannotWrite(settings_.path, err));
    } else {
      platform::ReleaseFile(temporary_.c_str(), false);
      temporary_.clear();
    }
  }
  Abort();
  return failed() ? kOutputError : 0;
}

void VideoExport::Abort() {
  encoder_.Kill();
  if (!temporary_.empty()) {
    platform::ReleaseFile(temporary_.c_str(), true);
    temporary_.clear();
  }
  if (output_ >= 0) ::close(output_);
  output_ = -1;
}

}  // namespace capture
