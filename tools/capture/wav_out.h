#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace capture {

// A 44100 Hz, 16-bit stereo PCM WAV file written as the sound arrives.
class WavWriter {
 public:
  WavWriter() = default;
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;
  ~WavWriter();

  bool Open(const std::string& path);
  bool IsOpen() const { return file_ != nullptr; }
  void Append(const int16_t* frames, std::size_t count);
  // Fills in the sizes and closes; false when any write failed.
  bool Close();

 private:
  std::FILE* file_ = nullptr;
  uint64_t frames_ = 0;
  bool failed_ = false;
};

}  // namespace capture
