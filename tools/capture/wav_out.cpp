/*
 * Samples go to disk as they arrive, behind a 44-byte header that claims no data until Close()
 * seeks back and rewrites it with the real size. The first error is kept and stops later appends.
 */
#include "wav_out.h"

#include <cerrno>
#include <cstring>

namespace capture {

namespace {

constexpr uint32_t kRate = 44100;
constexpr uint16_t kChannels = 2;
constexpr uint16_t kBits = 16;

void PutLe(uint8_t* p, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void Header(uint8_t* h, uint32_t data_bytes) {
  std::memcpy(h, "RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes: one second of sound is 176400 data bytes, so
  // 176436 here.
  PutLe(h + 4, 36 + data_bytes, 4);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  PutLe(h + 16, 16, 4);
  PutLe(h + 20, 1, 2);  // PCM
  PutLe(h + 22, kChannels, 2);
  PutLe(h + 24, kRate, 4);
  PutLe(h + 28, kRate * kChannels * kBits / 8, 4);
  PutLe(h + 32, kChannels * kBits / 8, 2);
  PutLe(h + 34, kBits, 2);
  std::memcpy(h + 36, "data", 4);
  PutLe(h + 40, data_bytes, 4);
}

}  // namespace

// A file dropped without Close() keeps the data size of 0.
WavWriter::~WavWriter() {
  if (file_ != nullptr) std::fclose(file_);
}

void WavWriter::Failed() {
  // Callers clear errno first, so a stale value is never reported; EIO stands in when the library
  // sets none.
  if (error_ == 0) error_ = errno != 0 ? errno : EIO;
}

int WavWriter::Open(const std::string& path) {
  file_ = std::fopen(path.c_str(), "wb");
  if (file_ == nullptr) return errno;
  uint8_t h[44];
  Header(h, 0);
  errno = 0;
  if (std::fwrite(h, 1, sizeof h, file_) != sizeof h) Failed();
  return 0;
}

void WavWriter::Append(const int16_t* frames, std::size_t count) {
  if (file_ == nullptr || error_ != 0) return;
  // WAV samples are little-endian, as is every machine this runs on.
  errno = 0;
  if (std::fwrite(frames, 4, count, file_) != count) Failed();
  frames_ += count;
}

int WavWriter::Close() {
  if (file_ == nullptr) return error_;
  uint8_t h[44];
  Header(h, static_cast<uint32_t>(frames_ * 4));
  errno = 0;
  if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(h, 1, sizeof h, file_) != sizeof h) Failed();
  errno = 0;
  // Closing flushes buffered samples, so it can fail after every write succeeded.
  if (std::fclose(file_) != 0) Failed();
  file_ = nullptr;
  return error_;
}

}  // namespace capture
