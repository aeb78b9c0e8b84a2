#pragma once
// The window scaler as it stood before it was rewritten for speed, frozen
// here as the oracle the fast one must match bit for bit. Do not improve
// it: its only job is to stay what it was.
#include <cstdint>
#include <utility>
#include <vector>

namespace reference {

class ReferenceScaler {
 public:
  void Plan(int width, int height);
  int width() const { return width_; }
  int height() const { return height_; }
  int factor() const { return factor_; }
  std::pair<int, int> Scale(const uint8_t* screen, const uint32_t* colours, const bool* changed, uint32_t* out,
                            int pitch) const;

 private:
  struct Tap {
    int first;
    int second;
    int weight;
  };
  static std::vector<Tap> Taps(int target, int source, int factor);

  int width_ = 0;
  int height_ = 0;
  int factor_ = 1;
  std::vector<Tap> columns_;
  std::vector<Tap> rows_;
  bool columns_exact_ = true;
  mutable std::vector<uint32_t> row_a_, row_b_;
  mutable int row_a_source_ = -1, row_b_source_ = -1;
};

}  // namespace reference
