#pragma once
// Text built in a fixed buffer: the program's messages need no heap (and a
// program of 64 kB no string machinery). What does not fit is cut.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace platform {

template <std::size_t N>
class FixedText {
 public:
  FixedText& operator<<(std::string_view part) {
    const std::size_t n = std::min(part.size(), N - size_);
    std::memcpy(data_ + size_, part.data(), n);
    size_ += n;
    return *this;
  }
  FixedText& operator<<(char c) { return *this << std::string_view(&c, 1); }
  FixedText& operator<<(int n) {
    char digits[12];
    int at = sizeof digits;
    unsigned v = n < 0 ? 0u - static_cast<unsigned>(n) : static_cast<unsigned>(n);
    do {
      digits[--at] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0);
    if (n < 0) digits[--at] = '-';
    return *this << std::string_view(digits + at, sizeof digits - static_cast<std::size_t>(at));
  }
  // Spaces up to column `to`.
  void Pad(std::size_t to) {
    while (size_ < to && size_ < N) data_[size_++] = ' ';
  }
  std::size_t size() const { return size_; }
  std::string_view view() const { return {data_, size_}; }
  void Clear() { size_ = 0; }

 private:
  char data_[N];
  std::size_t size_ = 0;
};

}  // namespace platform
