#pragma once
// The scaler's inner loops, one table of them per instruction set: the
// portable ones every architecture compiles, SSE2 (every x86-64) and AVX2
// (where the processor has it). All give the same pixels; the plan picks
// one table and every picture goes through it.
#include <algorithm>
#include <cstdint>

namespace scaler::kernels {

constexpr int kSourceWidth = 320;
constexpr int kSourceHeight = 200;
// Room past the end of a buffered row for whole-vector stores that spill
// over, and for reading the right neighbour of the last source column.
constexpr int kSpare = 8;
// Pixels per cache line of the target.
constexpr int kLine = 16;

// Groups of four source columns from the one holding `first` to the one
// holding `last`: [begin, end).
inline __attribute__((always_inline)) int GroupBegin(int first) { return first & ~3; }
inline __attribute__((always_inline)) int GroupEnd(int last) { return std::min(kSourceWidth, (last | 3) + 1); }

// The mixed columns of a widened row, as the plan lays them out: for each
// source column x, `layers` mixes of x with x + 1, the k-th with weight
// weights[k * 320 + x] (lane_weights: the same doubled, four per pixel).
struct Mixing {
  int layers;
  const int* weights;
  const int16_t* lane_weights;
};

// Where a widened row's pixels go: for source column x, runs[x] copies of
// its colour from starts[x], then blends[x] mixed columns from mixes_at[x].
struct Layout {
  const int* starts;
  const int* mixes_at;
  const int* runs;
  const int* blends;
  int layers;
};

// A widened row of source columns begin..end - 1 (whole groups of four)
// from its converted row and mixed columns. Stores may spill past a run or
// the mixed columns; what spills is overwritten by what follows, or lands
// in the row's spare pixels.
using AssembleFn = void (*)(const uint32_t* in, const uint32_t* mixed, const Layout& l, int begin, int end,
                            uint32_t* out);

struct Table {
  // out = a and b mixed with weight w of b (1..255), n pixels, written exactly.
  void (*blend_rows)(const uint32_t* a, const uint32_t* b, int w, uint32_t* out, int n);
  // Source pixels first..last copied `factor` times each, to out + first *
  // factor on: whole groups of four source pixels, nothing past them.
  void (*replicate)(const uint32_t* in, int factor, uint32_t* out, int first, int last);
  // The mixed columns of source columns begin..end - 1 (whole groups of
  // four) into mixed[x * layers + k].
  void (*mix)(const uint32_t* in, const Mixing& m, int begin, int end, uint32_t* mixed);
  // The widening loop fitted to runs of at most 4 * stores copies and 1 or
  // 2 layers, [stores - 1][layers - 1]; nullptr where there is none, and
  // for other layouts AssemblePortable.
  AssembleFn assemble[2][2];
  // Whole cache lines, `lines` of them, streamed from row to out (aligned to
  // a line), past the caches; then `fence` before the target is handed on.
  // nullptr where the machine has no streaming stores.
  void (*stream_lines)(const uint32_t* row, uint32_t* out, int lines);
  void (*fence)();
};

extern const Table kPortable;
// nullptr where this build has none, or this processor lacks AVX2.
const Table* Sse2();
const Table* Avx2();
// The fastest table allowed: AVX2 only with `avx2`, SSE2 only with `simd`,
// else the portable one. (The size build has SSE2 alone.)
const Table& Choose(bool simd, bool avx2);

// The portable loops, for the tails and the layouts of the others.
void BlendRowsPortable(const uint32_t* a, const uint32_t* b, int w, uint32_t* out, int n);
void MixPortable(const uint32_t* in, const Mixing& m, int begin, int end, uint32_t* mixed);
void AssemblePortable(const uint32_t* in, const uint32_t* mixed, const Layout& l, int begin, int end, uint32_t* out);

}  // namespace scaler::kernels
