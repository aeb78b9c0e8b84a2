#include "scaler/scaler.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "scaler/kernels.h"

namespace scaler {

namespace {

using kernels::kLine;
using kernels::kSourceHeight;
using kernels::kSourceWidth;
using kernels::kSpare;

// Targets larger than this are written with streaming stores (see Put).
// A smaller one, like 640x480 (1.2 MB), is as quick to write either way in
// the window, and quicker with plain stores while it is in the caches.
constexpr int64_t kStreamBytes = 2 << 20;

// Source columns begin..end - 1 of a row through the palette; the spare
// pixels repeat the last column, the right neighbour that mixes with it.
void Convert(const uint8_t* source, const uint32_t* colours, int begin, int end, uint32_t* out) {
  // Unrolled, the loop runs at the machine's load rate.
#pragma GCC unroll 8
  for (int x = begin; x < end; ++x) out[x] = colours[source[x]];
  if (end == kSourceWidth) std::fill(out + kSourceWidth, out + kSourceWidth + kSpare, out[kSourceWidth - 1]);
}

std::pair<int, int> Groups(const Span& span) {
  return {kernels::GroupBegin(span.first), kernels::GroupEnd(span.last)};
}

}  // namespace

std::vector<SharpScaler::Tap> SharpScaler::Taps(int target, int source, int factor) {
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
    Tap tap{std::min(u0, enlarged - 1) / factor, u1 / factor, static_cast<int>(std::lround(frac * 256))};
    if (tap.first == tap.second || tap.weight == 0) {
      tap.second = tap.first;
      tap.weight = 0;
    } else if (tap.weight >= 256) {
      tap.first = tap.second;
      tap.weight = 0;
    }
    taps[static_cast<size_t>(t)] = tap;
  }
  return taps;
}

void SharpScaler::Plan(int width, int height, Kernels kernels) {
  width_ = std::max(width, 1);
  height_ = std::max(height, 1);
  factor_ = std::max(1, std::min(width_ / kSourceWidth, height_ / kSourceHeight));
  table_ = &kernels::Choose(kernels != Kernels::kPortable, kernels == Kernels::kFastest);
  stream_ = table_->stream_lines != nullptr && int64_t{width_} * height_ * 4 > kStreamBytes;
  rows_ = Taps(height_, kSourceHeight, factor_);

  // The column taps as runs. Target columns map monotonically into the
  // enlarged picture, so going right the taps read: copies of x, columns
  // mixing x with x + 1 (rising weights), copies of x + 1, and so on.
  runs_.assign(kSourceWidth, 0);
  blends_.assign(kSourceWidth, 0);
  std::vector<std::vector<int>> mixes(kSourceWidth);
  for (const Tap& t : Taps(width_, kSourceWidth, factor_)) {
    const auto x = static_cast<size_t>(t.first);
    if (t.weight == 0) {
      ++runs_[x];
    } else {
      ++blends_[x];
      mixes[x].push_back(t.weight);
    }
  }
  layers_ = *std::max_element(blends_.begin(), blends_.end());
  starts_.assign(kSourceWidth, 0);
  mixes_at_.assign(kSourceWidth, 0);
  for (int x = 0, column = 0; x < kSourceWidth; ++x) {
    starts_[static_cast<size_t>(x)] = column;
    column += runs_[static_cast<size_t>(x)];
    mixes_at_[static_cast<size_t>(x)] = column;
    column += blends_[static_cast<size_t>(x)];
  }
  // The widening loop fitted to the runs, where the table has one.
  const int longest_run = *std::max_element(runs_.begin(), runs_.end());
  assemble_ = nullptr;
  if (layers_ >= 1 && layers_ <= 2 && longest_run <= 8) assemble_ = table_->assemble[longest_run > 4][layers_ - 1];
  if (assemble_ == nullptr) assemble_ = kernels::AssemblePortable;
  whole_ = layers_ == 0 && std::all_of(runs_.begin(), runs_.end(), [&](int n) { return n == factor_; });
  weights_.assign(static_cast<size_t>(layers_) * kSourceWidth, 0);
  lane_weights_.assign(static_cast<size_t>(layers_) * kSourceWidth * 4, 0);
  for (int k = 0; k < layers_; ++k) {
    for (int x = 0; x < kSourceWidth; ++x) {
      const auto& m = mixes[static_cast<size_t>(x)];
      const int w = k < static_cast<int>(m.size()) ? m[static_cast<size_t>(k)] : 0;
      weights_[static_cast<size_t>(k * kSourceWidth + x)] = w;
      std::fill_n(lane_weights_.begin() + 4 * (k * kSourceWidth + x), 4, static_cast<int16_t>(2 * w));
    }
  }

  for (Slot& s : converted_) s.pixels.assign(kSourceWidth + kSpare, 0);
  for (Slot& s : widened_) s.pixels.assign(whole_ ? 0 : static_cast<size_t>(width_ + kSpare), 0);
  mixed_.assign(static_cast<size_t>(std::max(layers_, 1)) * kSourceWidth + kSpare, 0);
  blend_.assign(kSourceWidth + kSpare, 0);
  row_.assign(static_cast<size_t>(width_ + kSpare), 0);
  // Source columns that the target columns of a cache line, and the mixing
  // with a neighbour, reach beyond a changed column.
  margin_ = 3 + (kLine * kSourceWidth + width_ - 1) / width_;
}

// The slot holding `row`, or else the one holding the earlier row (rows are
// asked for top to bottom, so that one is done with).
SharpScaler::Slot& SharpScaler::Reuse(Slot (&slots)[2], int row, bool& fresh) {
  fresh = false;
  if (slots[0].row == row) return slots[0];
  if (slots[1].row == row) return slots[1];
  fresh = true;
  Slot& s = slots[0].row < slots[1].row ? slots[0] : slots[1];
  s.row = row;
  return s;
}

const uint32_t* SharpScaler::Converted(int row, const uint8_t* screen, const uint32_t* colours) const {
  bool fresh = false;
  Slot& s = Reuse(converted_, row, fresh);
  if (fresh) {
    const auto [begin, end] = Groups(needed_[row]);
    // (And the right neighbour of the last group, for mixing.)
    Convert(screen + kSourceWidth * row, colours, begin, std::min(kSourceWidth, end + 1), s.pixels.data());
  }
  return s.pixels.data();
}

const uint32_t* SharpScaler::Widened(int row, const uint8_t* screen, const uint32_t* colours) const {
  bool fresh = false;
  Slot& s = Reuse(widened_, row, fresh);
  if (!fresh) return s.pixels.data();
  const uint32_t* in = Converted(row, screen, colours);
  const auto [begin, end] = Groups(needed_[row]);
  // The mixed columns first, every layer for all these source columns at
  // once; then the row from left to right: runs of copies, mixed columns between.
  table_->mix(in, kernels::Mixing{layers_, weights_.data(), lane_weights_.data()}, begin, end, mixed_.data());
  assemble_(in, mixed_.data(), kernels::Layout{starts_.data(), mixes_at_.data(), runs_.data(), blends_.data(), layers_},
            begin, end, s.pixels.data());
  return s.pixels.data();
}

// Pixels c0..c1 of a finished row (at `row`) into the target row at out.
// Streamed: the target is read next by another process (the display
// server), and by the next picture, 14 ms later, it has long left this
// core's caches: plain stores would first fetch each line they write,
// streaming stores write whole lines straight to memory. So the lines
// wholly inside the row go out streamed, the partial ones at its ends with
// plain stores. Otherwise a copy, where the row was not made in place.
void SharpScaler::Put(const uint32_t* row, int c0, int c1, uint32_t* out) const {
  if (stream_) {
    int c = c0;
    for (; c <= c1 && (reinterpret_cast<uintptr_t>(out + c) / 4) % kLine != 0; ++c) out[c] = row[c];
    const int lines = (c1 + 1 - c) / kLine;
    table_->stream_lines(row + c, out + c, lines);
    for (c += lines * kLine; c <= c1; ++c) out[c] = row[c];
  } else if (row != out) {
    std::memcpy(out + c0, row + c0, sizeof(uint32_t) * static_cast<size_t>(c1 - c0 + 1));
  }
}

std::pair<int, int> SharpScaler::Scale(const uint8_t* screen, const uint32_t* colours, const bool* changed,
                                      uint32_t* out, int pitch) const {
  Span spans[kSourceHeight];
  for (int y = 0; y < kSourceHeight; ++y) spans[y] = changed[y] ? Span{0, kSourceWidth - 1} : Span{kSourceWidth, -1};
  return Scale(screen, colours, spans, out, pitch);
}

std::pair<int, int> SharpScaler::Scale(const uint8_t* screen, const uint32_t* colours, const Span* changed,
                                      uint32_t* out, int pitch) const {
  // Each source row is converted and widened at most once per picture, for
  // the columns that rows made from it need: its changes and its
  // neighbours', and the margin that whole cache lines of the target read.
  for (Slot& s : converted_) s.row = -1;
  for (Slot& s : widened_) s.row = -1;
  for (int r = 0; r < kSourceHeight; ++r) {
    int first = kSourceWidth, last = -1;
    for (int n = std::max(0, r - 1); n <= std::min(kSourceHeight - 1, r + 1); ++n) {
      first = std::min(first, changed[n].first);
      last = std::max(last, changed[n].last);
    }
    needed_[r] = first > last ? Span{kSourceWidth, -1}
                              : Span{std::max(0, first - margin_), std::min(kSourceWidth - 1, last + margin_)};
  }
  int first_written = height_;
  int last_written = -1;
  // Where a target row is made: streamed, in row_, and then streamed out;
  // else in the target itself.
  // A row of copies of one source row (whole_) stays where it was made
  // for the next row of copies of it: `copies` holds source columns
  // copies_first..copies_last of source row `copied`.
  int copied = -1, copies_first = kSourceWidth, copies_last = -1;
  const uint32_t* copies = nullptr;
  for (int y = 0; y < height_; ++y) {
    const Tap& t = rows_[static_cast<size_t>(y)];
    // The source columns that changed in either source row, and the target
    // columns made from them.
    const int x0 = std::min(changed[t.first].first, changed[t.second].first);
    const int x1 = std::max(changed[t.first].last, changed[t.second].last);
    if (x0 > x1) continue;
    int c0, c1;
    if (whole_) {
      c0 = x0 * factor_;
      c1 = (x1 + 1) * factor_ - 1;
    } else {
      c0 = x0 == 0 ? 0 : mixes_at_[static_cast<size_t>(x0 - 1)];
      c1 = x1 == kSourceWidth - 1 ? width_ - 1 : starts_[static_cast<size_t>(x1 + 1)] - 1;
    }
    if (c0 > c1) continue;  // (a narrow target: no column reads them)
    first_written = std::min(first_written, y);
    last_written = y;
    uint32_t* dst = out + static_cast<std::ptrdiff_t>(y) * pitch;
    uint32_t* make = stream_ ? row_.data() : dst;
    if (stream_) {
      // Whole cache lines of the target are written, never parts of one
      // (within the row), which would cost as much as a line.
      const auto line_offset = [&](int c) {
        return static_cast<int>((reinterpret_cast<uintptr_t>(dst + c) / 4) % kLine);
      };
      c0 = std::max(0, c0 - line_offset(c0));
      c1 = std::min(width_ - 1, c1 + kLine - 1 - line_offset(c1));
    }
    const uint32_t* made = make;
    if (whole_) {
      // Columns are plain copies, so rows mix at the source's width and are
      // widened afterwards: the same pixels for a fraction of the work.
      const int s0 = c0 / factor_;
      const int s1 = c1 / factor_;
      const uint32_t* a = Converted(t.first, screen, colours);
      if (t.weight == 0) {
        // Rows of copies of one source row come together.
        if (copied != t.first || s0 < copies_first || s1 > copies_last) {
          if (copied != t.first || copies != make) {
            copies_first = kSourceWidth;
            copies_last = -1;
          }
          table_->replicate(a, factor_, make, s0, s1);
          copied = t.first;
          copies = make;
          copies_first = std::min(copies_first, s0);
          copies_last = std::max(copies_last, s1);
        }
        made = copies;
      } else {
        const int begin = kernels::GroupBegin(s0);
        const int end = kernels::GroupEnd(s1);
        table_->blend_rows(a + begin, Converted(t.second, screen, colours) + begin, t.weight, blend_.data() + begin,
                           end - begin);
        table_->replicate(blend_.data(), factor_, make, s0, s1);
        if (copies == make) copied = -1;
      }
    } else {
      const uint32_t* a = Widened(t.first, screen, colours);
      if (t.weight == 0) {
        made = a;
      } else {
        table_->blend_rows(a + c0, Widened(t.second, screen, colours) + c0, t.weight, make + c0, c1 - c0 + 1);
      }
    }
    Put(made, c0, c1, dst);
  }
  if (stream_) table_->fence();  // the streamed rows are in memory before the caller hands them on
  return {first_written, last_written};
}

}  // namespace scaler
