#pragma once
// The 320x200 picture as a VGA monitor showed it: enlarged by the largest
// integer factor with nearest neighbour, then bilinearly to the 4:3 target.
// Done on the CPU straight into the window's pixels: it costs less than a
// renderer round trip where the "GPU" is a software rasteriser, and it looks
// the same everywhere.
#include <cstdint>
#include <utility>
#include <vector>

#include "scaler/kernels.h"
#include "scaler/shown_picture.h"

namespace scaler {

class SharpScaler {
 public:
  // The inner loops: the fastest this build and machine have (SSE2 wherever
  // the compiler offers it, and AVX2 for the row mix and the streaming
  // stores where the processor has it), SSE2 alone (as on every x86-64), or
  // the portable ones every architecture compiles. All give the same
  // picture; the choice is there for tests and benchmarks.
  enum class Kernels { kFastest, kSse2, kPortable };

  // Plans the scaling to a target of width x height pixels (allocates; call
  // only when the size changes).
  void Plan(int width, int height, Kernels kernels = Kernels::kFastest);
  // For a caller that reads the picture back at once (the video export
  // converts or copies it): plain stores at every size, so that it is still
  // in the caches. After Plan, which chooses again.
  void KeepInCaches() { stream_ = false; }
  // Whether target row `row` (of the planned height) is made from the same
  // source rows, in the same mix, as the row above: then it is the same row.
  bool RowRepeats(int row) const {
    if (row <= 0 || row >= static_cast<int>(rows_.size())) return false;
    const Tap& a = rows_[static_cast<std::size_t>(row) - 1];
    const Tap& b = rows_[static_cast<std::size_t>(row)];
    return a.first == b.first && a.second == b.second && a.weight == b.weight;
  }
  int width() const { return width_; }
  int height() const { return height_; }
  int factor() const { return factor_; }

  // Writes the target picture; colours are the 256 palette entries already
  // in the output's 32-bit format, pitch is in pixels. Only target rows made
  // from source rows marked in `changed` (200 flags) are written; returns
  // the first and last target row written (first > last when none).
  std::pair<int, int> Scale(const uint8_t* screen, const uint32_t* colours, const bool* changed, uint32_t* out,
                            int pitch) const;
  // The same where only parts of rows changed (200 spans, as FindChanges
  // gives them): only the target pixels made from changed source pixels are
  // written (and their neighbours within a cache line). The rest of `out`
  // must hold the previous picture. Targets of more than 2 MiB are written
  // with streaming stores, past the caches.
  std::pair<int, int> Scale(const uint8_t* screen, const uint32_t* colours, const Span* changed, uint32_t* out,
                            int pitch) const;

 private:
  struct Tap {
    int first;   // source column (or row) in the 320x200 picture
    int second;  // its neighbour in the enlarged picture
    int weight;  // of the second, 0..256
  };
  static std::vector<Tap> Taps(int target, int source, int factor);

  // A source row kept for reuse within one picture.
  struct Slot {
    std::vector<uint32_t> pixels;
    int row = 0;  // which source row it holds; every Scale call first marks it empty (-1)
  };
  static Slot& Reuse(Slot (&slots)[2], int row, bool& fresh);
  const uint32_t* Converted(int row, const uint8_t* screen, const uint32_t* colours) const;
  const uint32_t* Widened(int row, const uint8_t* screen, const uint32_t* colours) const;
  void Put(const uint32_t* row, int c0, int c1, uint32_t* out) const;

  int width_ = 0;
  int height_ = 0;
  int factor_ = 0;  // Plan sets it and the rest; all zero before, so no start-up code is needed
  const kernels::Table* table_ = nullptr;  // the inner loops, chosen by Plan
  bool stream_ = false;                     // the target is written with streaming stores
  std::vector<Tap> rows_;
  // A widened row, read from left to right, is for each source column x:
  // runs_[x] copies of its colour, then blends_[x] columns mixing it with
  // column x + 1, the k-th with weights_[k * 320 + x].
  bool whole_ = false;  // every source column copied factor_ times, nothing mixed
  int layers_ = 0;     // the most mixed columns after one source column
  std::vector<int> runs_;
  std::vector<int> blends_;
  std::vector<int> starts_;    // the first target column of each run
  std::vector<int> mixes_at_;  // and of the mixed columns after it
  kernels::AssembleFn assemble_ = nullptr;  // the widening loop fitted to the runs
  int margin_ = 0;  // source columns a changed column's target cache lines reach past it
  std::vector<int> weights_;
  std::vector<int16_t> lane_weights_;  // the weights doubled, one per byte of four pixels (SIMD)

  mutable Span needed_[200] = {};            // the source columns each row is converted and widened for
  mutable Slot converted_[2];          // source rows through the palette, 320 pixels and a spare
  mutable Slot widened_[2];            // widened rows (when not whole_)
  mutable std::vector<uint32_t> mixed_;  // the mixed columns of one row, [x * layers_ + k]
  mutable std::vector<uint32_t> blend_;  // two converted rows blended (whole_)
  mutable std::vector<uint32_t> row_;    // a target row being made before it is streamed
};

}  // namespace scaler
