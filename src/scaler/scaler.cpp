#include "scaler/scaler.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#define SCALER_SSE2 1
#else
#define SCALER_SSE2 0
#endif
// Where the compiler can build a function for AVX2 and pick it at run time
// (not in the size build: the processor check alone would cost 4.5 kB).
#if SCALER_SSE2 && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(VORKA_SIZE_BUILD)
#include <immintrin.h>
#define SCALER_AVX2 1
#else
#define SCALER_AVX2 0
#endif

namespace scaler {

namespace {

constexpr int kSourceWidth = 320;
constexpr int kSourceHeight = 200;
// The small helpers of the loops are always inlined, also where the build
// optimises for size: a call in a pixel loop costs more than the loop.
#define SCALER_INLINE inline __attribute__((always_inline))

// Room past the end of a buffered row for whole-vector stores that spill
// over, and for reading the right neighbour of the last source column.
constexpr int kSpare = 8;

// Every mix below is (a * (256 - w) + b * w) >> 8 per 8-bit channel.
SCALER_INLINE uint32_t Blend(uint32_t a, uint32_t b, uint32_t w) {
  const uint32_t v = 256 - w;
  const uint32_t rb = ((a & 0x00FF00FFu) * v + (b & 0x00FF00FFu) * w) >> 8;
  const uint32_t ag = ((a >> 8) & 0x00FF00FFu) * v + ((b >> 8) & 0x00FF00FFu) * w;
  return (rb & 0x00FF00FFu) | (ag & 0xFF00FF00u);
}

#if SCALER_SSE2
// The same mix for four pixels. (a * (256 - w) + b * w) >> 8 equals
// a + floor((b - a) * w / 256), and pmulhw of (b - a) * 128 with 2w is exactly
// that floor (w is 1..255, so 2w and (b - a) * 128 fit in 16 bits).
SCALER_INLINE __m128i BlendLanes(__m128i a, __m128i b, __m128i w2_low, __m128i w2_high) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i a_low = _mm_unpacklo_epi8(a, zero);
  const __m128i a_high = _mm_unpackhi_epi8(a, zero);
  const __m128i d_low = _mm_slli_epi16(_mm_sub_epi16(_mm_unpacklo_epi8(b, zero), a_low), 7);
  const __m128i d_high = _mm_slli_epi16(_mm_sub_epi16(_mm_unpackhi_epi8(b, zero), a_high), 7);
  return _mm_packus_epi16(_mm_add_epi16(a_low, _mm_mulhi_epi16(d_low, w2_low)),
                          _mm_add_epi16(a_high, _mm_mulhi_epi16(d_high, w2_high)));
}

SCALER_INLINE __m128i Load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
SCALER_INLINE void Store(uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
#endif

// Source columns begin..end - 1 of a row through the palette; the spare
// pixels repeat the last column, the right neighbour that mixes with it.
void Convert(const uint8_t* source, const uint32_t* colours, int begin, int end, uint32_t* out) {
  // Unrolled, the loop runs at the machine's load rate.
#pragma GCC unroll 8
  for (int x = begin; x < end; ++x) out[x] = colours[source[x]];
  if (end == kSourceWidth) std::fill(out + kSourceWidth, out + kSourceWidth + kSpare, out[kSourceWidth - 1]);
}

#if SCALER_AVX2
// The mix of BlendRows eight pixels at a time, for whole groups of eight;
// returns how many pixels it did.
__attribute__((target("avx2"))) int BlendRowsAvx2(const uint32_t* a, const uint32_t* b, int w, uint32_t* out, int n) {
  const __m256i w2 = _mm256_set1_epi16(static_cast<int16_t>(2 * w));
  const __m256i zero = _mm256_setzero_si256();
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
    const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
    __m256i mixed = va;
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(va, vb)) != -1) {
      const __m256i a_low = _mm256_unpacklo_epi8(va, zero);
      const __m256i a_high = _mm256_unpackhi_epi8(va, zero);
      const __m256i d_low = _mm256_slli_epi16(_mm256_sub_epi16(_mm256_unpacklo_epi8(vb, zero), a_low), 7);
      const __m256i d_high = _mm256_slli_epi16(_mm256_sub_epi16(_mm256_unpackhi_epi8(vb, zero), a_high), 7);
      mixed = _mm256_packus_epi16(_mm256_add_epi16(a_low, _mm256_mulhi_epi16(d_low, w2)),
                                  _mm256_add_epi16(a_high, _mm256_mulhi_epi16(d_high, w2)));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), mixed);
  }
  return i;
}
#endif

// out = a and b mixed with weight w of b (1..255), n pixels, written exactly.
void BlendRows(const uint32_t* a, const uint32_t* b, int w, uint32_t* out, int n, [[maybe_unused]] bool simd,
               [[maybe_unused]] bool avx2) {
  int i = 0;
#if SCALER_AVX2
  if (avx2) i = BlendRowsAvx2(a, b, w, out, n);
#endif
#if SCALER_SSE2
  if (simd) {
    // Where both rows hold the same colour the mix is that colour: flat
    // areas, common in these pictures, cost a compare instead of a mix.
    const __m128i w2 = _mm_set1_epi16(static_cast<int16_t>(2 * w));
    for (; i + 4 <= n; i += 4) {
      const __m128i va = Load(a + i);
      const __m128i vb = Load(b + i);
      if (_mm_movemask_epi8(_mm_cmpeq_epi32(va, vb)) == 0xFFFF) {
        Store(out + i, va);
      } else {
        Store(out + i, BlendLanes(va, vb, w2, w2));
      }
    }
  }
#endif
  // Byte lanes with 16-bit products: the compiler vectorises this on its own.
  const uint8_t* __restrict pa = reinterpret_cast<const uint8_t*>(a + i);
  const uint8_t* __restrict pb = reinterpret_cast<const uint8_t*>(b + i);
  uint8_t* __restrict d = reinterpret_cast<uint8_t*>(out + i);
  const uint16_t wb = static_cast<uint16_t>(w);
  const uint16_t wa = static_cast<uint16_t>(256 - w);
  const int bytes = 4 * (n - i);
  for (int k = 0; k < bytes; ++k) d[k] = static_cast<uint8_t>((pa[k] * wa + pb[k] * wb) >> 8);
}

// Pixels per cache line of the target.
constexpr int kLine = 16;
#if SCALER_SSE2
// Targets larger than this are written with streaming stores (see Emit).
// A smaller one, like 640x480 (1.2 MB), is as quick to write either way in
// the window, and quicker with plain stores while it is in the caches.
constexpr int64_t kStreamBytes = 2 << 20;

// Whole cache lines, `lines` of them, streamed from row to out (aligned to a line).
void StreamLines(const uint32_t* row, uint32_t* out, int lines) {
  for (; lines > 0; --lines, row += kLine, out += kLine) {
    for (int k = 0; k < kLine; k += 4) _mm_stream_si128(reinterpret_cast<__m128i*>(out + k), Load(row + k));
  }
}

#if SCALER_AVX2
// The same in 32-byte stores, where the machine has them: streaming stores
// of half a line reach memory much faster than of a quarter.
__attribute__((target("avx2"))) void StreamLinesAvx2(const uint32_t* row, uint32_t* out, int lines) {
  for (; lines > 0; --lines, row += kLine, out += kLine) {
    for (int k = 0; k < kLine; k += 8) {
      _mm256_stream_si256(reinterpret_cast<__m256i*>(out + k),
                          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + k)));
    }
  }
}
#endif

using StreamLinesFn = void (*)(const uint32_t*, uint32_t*, int);

#if SCALER_AVX2
bool HasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
#endif

StreamLinesFn FastestStreamLines() {
#if SCALER_AVX2
  if (HasAvx2()) return StreamLinesAvx2;
#endif
  return StreamLines;
}
#endif

// Pixels c0..c1 of a finished row into the target row at out. The target is
// read next by another process (the display server), and by the next
// picture, 14 ms later, it has long left this core's caches: plain stores
// would first fetch each line they write, streaming stores write whole lines
// straight to memory. So the lines wholly inside the row go out streamed,
// the partial ones at its ends with plain stores.
void Emit(const uint32_t* row, int c0, int c1, uint32_t* out,
          [[maybe_unused]] void (*stream_lines)(const uint32_t*, uint32_t*, int)) {
#if SCALER_SSE2
  if (stream_lines != nullptr) {
    int c = c0;
    for (; c <= c1 && (reinterpret_cast<uintptr_t>(out + c) / 4) % kLine != 0; ++c) out[c] = row[c];
    const int lines = (c1 + 1 - c) / kLine;
    stream_lines(row + c, out + c, lines);
    for (c += lines * kLine; c <= c1; ++c) out[c] = row[c];
    return;
  }
#endif
  std::memcpy(out + c0, row + c0, sizeof(uint32_t) * static_cast<size_t>(c1 - c0 + 1));
}

// Source pixels first..last copied `factor` times each, to out + first *
// factor on: whole groups of four source pixels, nothing past them.
void Replicate(const uint32_t* in, int factor, uint32_t* out, int first, int last, [[maybe_unused]] bool simd) {
  const int begin = first & ~3;
  const int end = std::min(kSourceWidth, (last | 3) + 1);
  if (factor == 1) {
    std::memcpy(out + begin, in + begin, sizeof(uint32_t) * static_cast<size_t>(end - begin));
    return;
  }
  out += begin * factor;
#if SCALER_SSE2
  if (simd) {
    if (factor == 2) {
      for (int x = begin; x < end; x += 4, out += 8) {
        const __m128i v = Load(in + x);
        Store(out, _mm_unpacklo_epi32(v, v));
        Store(out + 4, _mm_unpackhi_epi32(v, v));
      }
    } else if (factor == 3) {
      for (int x = begin; x < end; x += 4, out += 12) {
        const __m128i v = Load(in + x);
        Store(out, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 0, 0)));
        Store(out + 4, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 2, 1, 1)));
        Store(out + 8, _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 3, 2)));
      }
    } else {
      // Whole vectors of one colour; each spills into the next pixel's
      // columns, which are written after it, except for the last pixel.
      const int vectors = (factor + 3) / 4;
      auto splat = [&](__m128i v) __attribute__((always_inline)) {
        for (int k = 0; k < vectors; ++k) Store(out + 4 * k, v);
        out += factor;
      };
      for (int x = begin; x < end - 4; x += 4) {
        const __m128i v = Load(in + x);
        splat(_mm_shuffle_epi32(v, _MM_SHUFFLE(0, 0, 0, 0)));
        splat(_mm_shuffle_epi32(v, _MM_SHUFFLE(1, 1, 1, 1)));
        splat(_mm_shuffle_epi32(v, _MM_SHUFFLE(2, 2, 2, 2)));
        splat(_mm_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 3, 3)));
      }
      for (int x = end - 4; x < end - 1; ++x) splat(_mm_set1_epi32(static_cast<int>(in[x])));
      std::fill(out, out + factor, in[end - 1]);
    }
    return;
  }
#endif
  // Loops of a fixed length for the common factors, which the compiler unrolls.
  const auto copies = [&](auto f) {
    for (int x = begin; x < end; ++x, out += f()) {
      for (int k = 0; k < f(); ++k) out[k] = in[x];
    }
  };
  switch (factor) {
    case 2: copies([] { return 2; }); break;
    case 3: copies([] { return 3; }); break;
    case 4: copies([] { return 4; }); break;
    default: copies([&] { return factor; }); break;
  }
}

// Groups of four source columns from the one holding `first` to the one
// holding `last`.
std::pair<int, int> Groups(const Span& span) { return {span.first & ~3, std::min(kSourceWidth, (span.last | 3) + 1)}; }

#if SCALER_SSE2
// A widened row from its converted row and mixed columns: `stores` whole
// vectors cover each source column's run of copies (runs are at most
// 4 * stores long), then its `layers` mixed columns. Stores spill past a run
// or past the mixed columns; what spills is overwritten by the columns that
// follow, or lands in the row's spare pixels.
template <int stores, int layers>
void AssembleRow(const uint32_t* in, const uint32_t* mixed, const int* starts, const int* mixes_at, int begin, int end,
                 uint32_t* out) {
  auto put = [&](int x, __m128i v) __attribute__((always_inline)) {
    uint32_t* run = out + starts[x];
    Store(run, v);
    if (stores == 2) Store(run + 4, v);
    uint32_t* mix = out + mixes_at[x];
    if (layers == 2) {
      const __m128i pair = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(mixed + 2 * x));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(mix), pair);
    } else {
      *mix = mixed[x];
    }
  };
  for (int x = begin; x < end; x += 4) {
    const __m128i v = Load(in + x);
    put(x, _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 0, 0, 0)));
    put(x + 1, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 1, 1, 1)));
    put(x + 2, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 2, 2, 2)));
    put(x + 3, _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 3, 3)));
  }
}
#endif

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
#if !(defined(VORKA_SIZE_BUILD) && SCALER_SSE2)
  simd_ = SCALER_SSE2 && kernels != Kernels::kPortable;
#endif
  stream_lines_ = nullptr;
#if SCALER_SSE2
  if (simd_ && int64_t{width_} * height_ * 4 > kStreamBytes) {
    stream_lines_ = kernels == Kernels::kFastest ? FastestStreamLines() : StreamLines;
  }
#endif
#if SCALER_AVX2
  avx2_ = kernels == Kernels::kFastest && HasAvx2();
#elif !(defined(VORKA_SIZE_BUILD) && SCALER_SSE2)
  avx2_ = false;
#endif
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
  [[maybe_unused]] const int longest_run = *std::max_element(runs_.begin(), runs_.end());
  assemble_ = nullptr;
#if SCALER_SSE2
  if (layers_ >= 1 && layers_ <= 2 && longest_run <= 8) {
    const bool two = longest_run > 4;
    if (layers_ == 1) {
      assemble_ = two ? AssembleRow<2, 1> : AssembleRow<1, 1>;
    } else {
      assemble_ = two ? AssembleRow<2, 2> : AssembleRow<1, 2>;
    }
  }
#endif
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
  const int layers = layers_;
  uint32_t* mixed = mixed_.data();
  const auto [begin, end] = Groups(needed_[row]);

  // The mixed columns first, every layer for all these source columns at
  // once (where a column has fewer, the weight 0 leaves a harmless copy).
  int x = begin;
#if SCALER_SSE2
  if (simd_) {
    const int16_t* lw = lane_weights_.data();
    for (; x < end; x += 4) {
      const __m128i a = Load(in + x);
      const __m128i b = Load(in + x + 1);
      auto layer = [&](int k) {
        const int16_t* w = lw + 4 * (k * kSourceWidth + x);
        return BlendLanes(a, b, _mm_loadu_si128(reinterpret_cast<const __m128i*>(w)),
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 8)));
      };
      if (layers == 1) {
        Store(mixed + x, layer(0));
      } else if (layers == 2) {
        const __m128i m0 = layer(0), m1 = layer(1);
        Store(mixed + 2 * x, _mm_unpacklo_epi32(m0, m1));
        Store(mixed + 2 * x + 4, _mm_unpackhi_epi32(m0, m1));
      } else {
        for (int k = 0; k < layers; ++k) {
          uint32_t lanes[4];
          Store(lanes, layer(k));
          for (int i = 0; i < 4; ++i) mixed[(x + i) * layers + k] = lanes[i];
        }
      }
    }
  }
#endif
  for (; x < end; ++x) {
    for (int k = 0; k < layers; ++k) {
      mixed[x * layers + k] =
          Blend(in[x], in[x + 1], static_cast<uint32_t>(weights_[static_cast<size_t>(k * kSourceWidth + x)]));
    }
  }

  // Then the row from left to right: runs of copies, mixed columns between.
  uint32_t* out = s.pixels.data();
#if SCALER_SSE2
  if (simd_ && assemble_ != nullptr) {
    assemble_(in, mixed, starts_.data(), mixes_at_.data(), begin, end, out);
    return out;
  }
#endif
  for (x = begin; x < end; ++x) {
    uint32_t* run = out + starts_[static_cast<size_t>(x)];
    for (int k = 0, n = runs_[static_cast<size_t>(x)]; k < n; ++k) run[k] = in[x];
    uint32_t* mix = out + mixes_at_[static_cast<size_t>(x)];
    for (int k = 0, n = blends_[static_cast<size_t>(x)]; k < n; ++k) mix[k] = mixed[x * layers + k];
  }
  return out;
}

void FindChanges(const uint8_t* shown, const uint32_t* shown_colours, const uint8_t* screen, const uint32_t* colours,
                 Span* spans) {
  uint8_t recoloured[256];
  [[maybe_unused]] uint8_t list[256];  // the recoloured indexes
  int count = 0;
  for (int i = 0; i < 256; ++i) {
    recoloured[i] = shown_colours[i] != colours[i];
    if (recoloured[i] != 0) list[count++] = static_cast<uint8_t>(i);
  }
  constexpr int kBlock = 16;
  // Colour cycling changes a few colours, fades all of them (and then the
  // first pixels looked at differ already).
  [[maybe_unused]] constexpr int kFewColours = 8;
  for (int y = 0; y < kSourceHeight; ++y) {
    const uint8_t* was = shown + kSourceWidth * y;
    const uint8_t* now = screen + kSourceWidth * y;
    auto differs = [&](int x) __attribute__((always_inline)) { return was[x] != now[x] || recoloured[now[x]] != 0; };
    // Whether a pixel of the 16 from x on looks different.
    auto block = [&](int x) __attribute__((always_inline)) {
#if SCALER_SSE2
      if (count <= kFewColours) {
        const __m128i n = _mm_loadu_si128(reinterpret_cast<const __m128i*>(now + x));
        __m128i same = _mm_cmpeq_epi8(n, _mm_loadu_si128(reinterpret_cast<const __m128i*>(was + x)));
        for (int k = 0; k < count; ++k) {
          same = _mm_andnot_si128(_mm_cmpeq_epi8(n, _mm_set1_epi8(static_cast<char>(list[k]))), same);
        }
        return _mm_movemask_epi8(same) != 0xFFFF;
      }
#endif
      unsigned any = 0;
      for (int i = 0; i < kBlock; ++i) any |= static_cast<unsigned>(was[x + i] ^ now[x + i]) | recoloured[now[x + i]];
      return any != 0;
    };
    Span& span = spans[y];
    span = {kSourceWidth, -1};
    if (count == 0 && std::memcmp(was, now, kSourceWidth) == 0) continue;
    int first = 0;
    while (first < kSourceWidth && !block(first)) first += kBlock;
    if (first == kSourceWidth) continue;
    int last = kSourceWidth - kBlock;
    while (!block(last)) last -= kBlock;
    while (!differs(first)) ++first;
    last += kBlock - 1;
    while (!differs(last)) --last;
    span = {first, last};
  }
}

void ShownPicture::Next(const uint8_t* screen, const uint32_t* colours, Span* spans) {
  if (held_) {
    FindChanges(screen_, colours_, screen, colours, spans);
  } else {
    std::fill(spans, spans + kSourceHeight, Span{0, kSourceWidth - 1});
  }
  std::memcpy(screen_, screen, sizeof screen_);
  std::memcpy(colours_, colours, sizeof colours_);
  held_ = true;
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
  const bool stream = stream_lines_ != nullptr;
  // Streamed: the source row whose widened pixels replicated_first..
  // replicated_last row_ holds (whole_). Not streamed: the target row that
  // is a copy of source row copied_row.
  int replicated = -1, replicated_first = kSourceWidth, replicated_last = -1;
  const uint32_t* copied = nullptr;
  int copied_row = -1;
  uint32_t* row = row_.data();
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
    if (!stream) {
      // Plain stores straight into the target.
      if (whole_) {
        const uint32_t* a = Converted(t.first, screen, colours);
        const int begin = x0 & ~3;
        const int end = std::min(kSourceWidth, (x1 | 3) + 1);
        if (t.weight != 0) {
          BlendRows(a + begin, Converted(t.second, screen, colours) + begin, t.weight, blend_.data() + begin,
                    end - begin, simd_, avx2_);
          Replicate(blend_.data(), factor_, dst, x0, x1, simd_);
        } else if (copied_row == t.first) {
          // Copy rows of one source row come together (with the same span):
          // the next is a copy of the first.
          std::memcpy(dst + begin * factor_, copied + begin * factor_,
                      sizeof(uint32_t) * static_cast<size_t>((end - begin) * factor_));
        } else {
          Replicate(a, factor_, dst, x0, x1, simd_);
          copied = dst;
          copied_row = t.first;
        }
      } else {
        const uint32_t* a = Widened(t.first, screen, colours);
        if (t.weight == 0) {
          std::memcpy(dst + c0, a + c0, sizeof(uint32_t) * static_cast<size_t>(c1 - c0 + 1));
        } else {
          BlendRows(a + c0, Widened(t.second, screen, colours) + c0, t.weight, dst + c0, c1 - c0 + 1, simd_, avx2_);
        }
      }
      continue;
    }
    // Streamed: whole cache lines of the target are written, never parts of
    // one (within the row), which would cost as much as a line.
    const auto line_offset = [&](int c) {
      return static_cast<int>((reinterpret_cast<uintptr_t>(dst + c) / 4) % kLine);
    };
    c0 = std::max(0, c0 - line_offset(c0));
    c1 = std::min(width_ - 1, c1 + kLine - 1 - line_offset(c1));
    if (whole_) {
      // Columns are plain copies, so rows mix at the source's width and are
      // widened afterwards: the same pixels for a fraction of the work.
      const int s0 = c0 / factor_;
      const int s1 = c1 / factor_;
      const uint32_t* a = Converted(t.first, screen, colours);
      if (t.weight == 0) {
        // Copy rows of one source row come together: its widened pixels
        // stay in row_ for the next.
        if (replicated != t.first) {
          replicated = t.first;
          replicated_first = kSourceWidth;
          replicated_last = -1;
        }
        if (s0 < replicated_first || s1 > replicated_last) {
          Replicate(a, factor_, row, s0, s1, simd_);
          replicated_first = std::min(replicated_first, s0);
          replicated_last = std::max(replicated_last, s1);
        }
      } else {
        const int begin = s0 & ~3;
        const int end = std::min(kSourceWidth, (s1 | 3) + 1);
        BlendRows(a + begin, Converted(t.second, screen, colours) + begin, t.weight, blend_.data() + begin,
                  end - begin, simd_, avx2_);
        Replicate(blend_.data(), factor_, row, s0, s1, simd_);
        replicated = -1;
      }
      Emit(row, c0, c1, dst, stream_lines_);
    } else {
      const uint32_t* a = Widened(t.first, screen, colours);
      if (t.weight == 0) {
        Emit(a, c0, c1, dst, stream_lines_);
      } else {
        BlendRows(a + c0, Widened(t.second, screen, colours) + c0, t.weight, row + c0, c1 - c0 + 1, simd_, avx2_);
        Emit(row, c0, c1, dst, stream_lines_);
      }
    }
  }
#if SCALER_SSE2
  if (stream) _mm_sfence();  // the streamed rows are in memory before the caller hands them on
#endif
  return {first_written, last_written};
}

}  // namespace scaler
