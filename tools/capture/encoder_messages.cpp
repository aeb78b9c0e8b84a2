// ffmpeg's messages as lines, on every system.
#include "encoder.h"

namespace capture {

namespace {

constexpr std::size_t kLongestLine = 1000;

}  // namespace

void Encoder::TakeMessage(const char* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    const char c = data[i];
    if (c == '\n' || c == '\r') {
      if (line_.find_first_not_of(" \t") != std::string::npos) last_line_ = line_;
      line_.clear();
    } else if (line_.size() < kLongestLine) {
      line_ += c;
    }
  }
}

}  // namespace capture
