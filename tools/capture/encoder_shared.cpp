// What the export decides alike on every system: what is written next, when
// the child counts as stopped, how its end is waited for. The waiting on
// pipes is each system's own (encoder.cpp, win32/encoder.cpp).
#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "encoder.h"

namespace capture {

bool Encoder::StoppedTaking(int64_t& idle_since) {
  // Busy encoding, it uses the processor all the while; one that has
  // stopped reading without ending (ffmpeg after a SIGTERM, waiting for a
  // reader that waits for us) uses none, and would wait forever.
  const int64_t used = child_.ProcessorTime();
  if (idle_since >= 0 && used == idle_since && !child_.Held()) {
    stalled_ = true;
    Broken();
    return true;
  }
  idle_since = used;
  return false;
}

int64_t Encoder::MillisecondsLeft(std::chrono::steady_clock::time_point until) {
  const auto left = until - std::chrono::steady_clock::now();
  return std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(left).count());
}

int Encoder::Reap(std::chrono::steady_clock::time_point give_up) {
  int status = -1;
  while (!child_.Ended(status)) {
    if (!broken_) {
      status = child_.Wait();
      break;
    }
    if (std::chrono::steady_clock::now() >= give_up) {
      child_.Kill();
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return status;
}

void Encoder::EndSound() {
  sound_ended_ = true;
  if (!broken_ && sound_ >= 0) SendSound();
}

bool Encoder::WriteVideo(const void* data, std::size_t bytes) {
  if (broken_ || video_ < 0) return false;
  return Pump(static_cast<const uint8_t*>(data), bytes, queue_.size());
}

bool Encoder::WriteSound(const int16_t* frames, std::size_t count) {
  if (broken_ || sound_ < 0) return false;
  const auto* bytes = reinterpret_cast<const uint8_t*>(frames);  // s16le, as every machine this runs on
  std::size_t left = count * 4;
  while (left > 0) {
    if (queue_end_ == queue_.size()) {
      // Full: room is made by writing, and what is written goes from the
      // front. Pump returns once a write has brought the queue under its
      // limit, with none started after it, so no write in flight reads the
      // bytes that move to the front.
      if (!Pump(nullptr, 0, queue_.size() / 2)) return false;
      SoundAtRest();
      std::copy(queue_.begin() + static_cast<std::ptrdiff_t>(queue_read_),
                queue_.begin() + static_cast<std::ptrdiff_t>(queue_end_), queue_.begin());
      queue_end_ -= queue_read_;
      queue_read_ = 0;
    }
    const std::size_t n = std::min(left, queue_.size() - queue_end_);
    std::memcpy(queue_.data() + queue_end_, bytes, n);
    queue_end_ += n;
    bytes += n;
    left -= n;
  }
  SendSound();  // off at once, as far as the pipe takes it without waiting
  return !broken_;
}

}  // namespace capture
