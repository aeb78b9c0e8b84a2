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

  // 0, or the errno value of the failure.
  int Open(const std::string& path);
  bool IsOpen() const { return file_ != nullptr; }
  void Append(const int16_t* frames, std::size_t count);
  // The errno value of the first failed write so far, 0 while none failed.
  int Error() const { return error_; }
  // Fills in the sizes and closes; returns Error() after that.
  int Close();

 private:
  void Failed();

  std::FILE* file_ = nullptr;
  uint64_t frames_ = 0;
  int error_ = 0;
};

}  // namespace capture
