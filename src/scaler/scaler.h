#pragma once
// The 320x200 picture as a VGA monitor showed it: enlarged by the largest
// integer factor with nearest neighbour, then bilinearly to the 4:3 target.
// Done on the CPU straight into the window's pixels: it costs less than a
// renderer round trip where the "GPU" is a software rasteriser, and it looks
// the same everywhere.
#include <cstdint>
#include <utility>
#include <vector>

namespace scaler {

class SharpScaler {
 public:
  // Plans the scaling to a target of width x height pixels (allocates; call
  // only when the size changes).
  void Plan(int width, int height);
  int width() const { return width_; }
  int height() const { return height_; }
  int factor() const { return factor_; }

  // Writes the target picture; colours are the 256 palette entries already
  // in the output's 32-bit format, pitch is in pixels. Only target rows made
  // from source rows marked in `changed` (200 flags) are written; returns
  // the first and last target row written (first > last when none).
  std::pair<int, int> Scale(const uint8_t* screen, const uint32_t* colours, const bool* changed, uint32_t* out,
                            int pitch) const;

 private:
  struct Tap {
    int first;   // source column (or row) in the 320x200 picture
    int second;  // its neighbour in the enlarged picture
    int weight;  // of the second, 0..256
  };
  static std::vector<Tap> Taps(int target, int source, int factor);

  int width_ = 0;
  int height_ = 0;
  int factor_ = 1;
  std::vector<Tap> columns_;
  std::vector<Tap> rows_;
  bool columns_exact_ = true;  // every column a pure copy of one source pixel
  mutable std::vector<uint32_t> row_a_, row_b_;
  mutable int row_a_source_ = -1, row_b_source_ = -1;
};

}  // namespace scaler
