#include "progress.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/program.h"
#include "system.h"

namespace capture {

namespace {

constexpr auto kRedraw = std::chrono::milliseconds(200);
// "  99999/99999 pictures  100%  finishing the video"
constexpr std::size_t kLongestTail = 51;

std::string Minutes(int64_t seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                static_cast<long long>(seconds % 60));
  return text;
}

}  // namespace

void Progress::Begin(int64_t expected) {
  terminal_ = sys::TerminalColumns() > 0;
  expected_ = std::max<int64_t>(expected, 1);
  done_ = 0;
  start_ = std::chrono::steady_clock::now();
  drawn_ = {};
}

void Progress::Update(int64_t pictures) {
  done_ = pictures;
  if (!terminal_) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - drawn_ < kRedraw) return;
  drawn_ = now;
  Draw(false);
}

void Progress::Finishing() {
  if (terminal_) Draw(true);
}

void Progress::Draw(bool finishing) {
  const int64_t expected = std::max(expected_, done_);
  // Only the end itself is 100 %: the run may take longer than expected.
  const int64_t percent = finishing ? 100 : std::min<int64_t>(99, done_ * 100 / expected);
  std::string tail =
      "  " + std::to_string(done_) + "/" + std::to_string(expected) + " pictures  " + std::to_string(percent) + "%  ";
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  if (finishing) {
    tail += "finishing the video";
  } else if (done_ == 0 || elapsed < 1.0) {
    tail += "estimating the time";
  } else {
    tail +=
        Minutes(static_cast<int64_t>(elapsed * static_cast<double>(expected - done_) / static_cast<double>(done_))) +
        " left";
  }
  const int columns = std::max(sys::TerminalColumns(), 1);
  // One row, never wrapped (a wrapped line cannot be redrawn in place); the
  // bar takes what the longest text leaves of it, up to 30 columns, so that
  // it keeps its width while the text changes.
  std::string text = "vorka-capture: ";
  const int room = columns - 1 - static_cast<int>(text.size() + kLongestTail) - 2;
  if (room >= 10) {
    const int width = std::min(room, 30);
    const int filled = static_cast<int>(percent * width / 100);
    text += '[';
    text.append(static_cast<std::size_t>(filled), '#');
    text.append(static_cast<std::size_t>(width - filled), '-');
    text += ']';
  }
  text += tail;
  text.resize(std::min(text.size(), static_cast<std::size_t>(std::max(columns - 1, 1))));
  std::string line = "\r";
  line += text;
  line += "\033[K";
  (void)platform::WriteAll(2, line);
  shown_ = true;
}

void Progress::Clear() {
  if (!shown_) return;
  (void)platform::WriteAll(2, "\r\033[K");
  shown_ = false;
}

}  // namespace capture
