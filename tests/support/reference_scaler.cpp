// Frozen copy of the scaler before its rewrite (see reference_scaler.h).
#include "support/reference_scaler.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace reference {

namespace {

// Turns a 320 by 200 picture of palette indices into a window of 32-bit pixels, as if it were
// enlarged by a whole factor and then blended to the exact size. Plan must run first: it works
// out, through Taps, which source columns and rows feed each target pixel. Scale then widens
// source rows into two cached buffers and mixes them vertically, touching only target rows whose
// sources changed.
constexpr int kSourceWidth = 320;
constexpr int kSourceHeight = 200;

// a and b blended, b weighing w/256, for four 8-bit channels at once.
inline uint32_t Blend(uint32_t a, uint32_t b, uint32_t w) {
  const uint32_t v = 256 - w;
  // Two channels share one multiply: the weights sum to 256, so a lane peaks at 255 * 256 = 65280
  // and cannot spill into its neighbour. For 200 and 100 with w = 64, (200 * 192 + 100 * 64) >> 8
  // gives 175.
  const uint32_t rb = ((a & 0x00FF00FFu) * v + (b & 0x00FF00FFu) * w) >> 8;
  const uint32_t ag = ((a >> 8) & 0x00FF00FFu) * v + ((b >> 8) & 0x00FF00FFu) * w;
  return (rb & 0x00FF00FFu) | (ag & 0xFF00FF00u);
}

}  // namespace

std::vector<ReferenceScaler::Tap> ReferenceScaler::Taps(int target, int source, int factor) {
  // Pixel centres of the target mapped into the enlarged picture.
  const int enlarged = source * factor;
  std::vector<Tap> taps(static_cast<size_t>(target));
  for (int t = 0; t < target; ++t) {
    const double u = (t + 0.5) * enlarged / target - 0.5;
    int u0 = static_cast<int>(std::floor(u));
    double frac = u - u0;
    if (u0 < 0) {
      u0 = 0;
      frac = 0;
    }
    const int u1 = std::min(u0 + 1, enlarged - 1);
    // Dividing by factor turns enlarged positions back into source ones. From 320 to 800 at factor
    // 2, t = 1 gives u = 0.7, both neighbours in source pixel 0, so no blend; t = 2 gives u = 1.5,
    // pixels 0 and 1 at weight 128.
    Tap tap{std::min(u0, enlarged - 1) / factor, u1 / factor, static_cast<int>(std::lround(frac * 256))};
    if (tap.first == tap.second || tap.weight == 0) {
      tap.second = tap.first;
      tap.weight = 0;
    } else if (tap.weight >= 256) {
      // Rounding can lift the weight to 256, which means the second pixel alone. Folding it away
      // leaves 0 as the one mark of an exact copy.
      tap.first = tap.second;
      tap.weight = 0;
    }
    taps[static_cast<size_t>(t)] = tap;
  }
  return taps;
}

void ReferenceScaler::Plan(int width, int height) {
  width_ = std::max(width, 1);
  height_ = std::max(height, 1);
  factor_ = std::max(1, std::min(width_ / kSourceWidth, height_ / kSourceHeight));
  columns_ = Taps(width_, kSourceWidth, factor_);
  rows_ = Taps(height_, kSourceHeight, factor_);
  columns_exact_ = std::all_of(columns_.begin(), columns_.end(), [](const Tap& t) { return t.weight == 0; });
  row_a_.assign(static_cast<size_t>(width_), 0);
  row_b_.assign(static_cast<size_t>(width_), 0);
}

std::pair<int, int> ReferenceScaler::Scale(const uint8_t* screen, const uint32_t* colours, const bool* changed,
                                      uint32_t* out, int pitch) const {
  // Each source row is widened once per frame, into whichever buffer is free.
  row_a_source_ = row_b_source_ = -1;
  const bool whole_factor = columns_exact_ && width_ == kSourceWidth * factor_;
  auto widen = [&](int source_row) {
    if (source_row == row_a_source_ || source_row == row_b_source_) return;
    // Overwrites the buffer with the lower source row. Target rows ask for sources in ascending
    // order, so the higher one may still be needed.
    const bool into_a = row_a_source_ < row_b_source_;
    uint32_t* row = (into_a ? row_a_ : row_b_).data();
    (into_a ? row_a_source_ : row_b_source_) = source_row;
    const uint8_t* src = screen + kSourceWidth * source_row;
    const int width = width_;
    const int factor = factor_;
    if (whole_factor && factor == 2) {
      for (int x = 0; x < kSourceWidth; ++x) row[2 * x] = row[2 * x + 1] = colours[src[x]];
    } else if (whole_factor) {
      for (int x = 0; x < kSourceWidth; ++x) {
        const uint32_t c = colours[src[x]];
        for (int k = 0; k < factor; ++k) *row++ = c;
      }
    } else if (columns_exact_) {
      // Exact taps without a whole factor, as at width 64, where each target pixel takes every
      // fifth source pixel.
      for (int x = 0; x < width; ++x) row[x] = colours[src[columns_[static_cast<size_t>(x)].first]];
    } else {
      for (int x = 0; x < width; ++x) {
        const Tap& t = columns_[static_cast<size_t>(x)];
        row[x] = Blend(colours[src[t.first]], colours[src[t.second]], static_cast<uint32_t>(t.weight));
      }
    }
  };
  auto widened = [&](int source_row) { return (source_row == row_a_source_ ? row_a_ : row_b_).data(); };
  const int width = width_;
  int first_written = height_;
  int last_written = -1;
  for (int y = 0; y < height_; ++y) {
    const Tap& t = rows_[static_cast<size_t>(y)];
    if (!changed[t.first] && !changed[t.second]) continue;
    first_written = std::min(first_written, y);
    last_written = y;
    // The pitch counts pixels, not bytes.
    uint32_t* dst = out + static_cast<std::ptrdiff_t>(y) * pitch;
    widen(t.first);
    if (t.weight == 0) {
      const uint32_t* a = widened(t.first);
      std::copy(a, a + width, dst);
      continue;
    }
    widen(t.second);
    // Byte lanes with 16-bit products: the compiler turns this into SIMD.
    const uint8_t* __restrict a = reinterpret_cast<const uint8_t*>(widened(t.first));
    const uint8_t* __restrict b = reinterpret_cast<const uint8_t*>(widened(t.second));
    uint8_t* __restrict d = reinterpret_cast<uint8_t*>(dst);
    const uint16_t wb = static_cast<uint16_t>(t.weight);
    const uint16_t wa = static_cast<uint16_t>(256 - t.weight);
    const int bytes = 4 * width_;  // a local: the stores must not look like they change it
    for (int i = 0; i < bytes; ++i) d[i] = static_cast<uint8_t>((a[i] * wa + b[i] * wb) >> 8);
  }
  // Inclusive range, which may span skipped rows; with nothing changed it is {height_, -1}.
  return {first_written, last_written};
}

}  // namespace reference
