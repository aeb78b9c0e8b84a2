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

namespace scaler {

namespace {

constexpr int kSourceWidth = 320;
constexpr int kSourceHeight = 200;
// Room past the end of a row for whole-vector stores that spill over, and for
// reading the right neighbour of the last source column.
constexpr int kSpare = 8;

// Every mix below is (a * (256 - w) + b * w) >> 8 per 8-bit channel.
inline uint32_t Blend(uint32_t a, uint32_t b, uint32_t w) {
  const uint32_t v = 256 - w;
  const uint32_t rb = ((a & 0x00FF00FFu) * v + (b & 0x00FF00FFu) * w) >> 8;
  const uint32_t ag = ((a >> 8) & 0x00FF00FFu) * v + ((b >> 8) & 0x00FF00FFu) * w;
  return (rb & 0x00FF00FFu) | (ag & 0xFF00FF00u);
}

#if SCALER_SSE2
// The same mix for four pixels. (a * (256 - w) + b * w) >> 8 equals
// a + floor((b - a) * w / 256), and pmulhw of (b - a) * 128 with 2w is exactly
// that floor (w is 1..255, so 2w and (b - a) * 128 fit in 16 bits).
inline __m128i BlendLanes(__m128i a, __m128i b, __m128i w2_low, __m128i w2_high) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i a_low = _mm_unpacklo_epi8(a, zero);
  const __m128i a_high = _mm_unpackhi_epi8(a, zero);
  const __m128i d_low = _mm_slli_epi16(_mm_sub_epi16(_mm_unpacklo_epi8(b, zero), a_low), 7);
  const __m128i d_high = _mm_slli_epi16(_mm_sub_epi16(_mm_unpackhi_epi8(b, zero), a_high), 7);
  return _mm_packus_epi16(_mm_add_epi16(a_low, _mm_mulhi_epi16(d_low, w2_low)),
                          _mm_add_epi16(a_high, _mm_mulhi_epi16(d_high, w2_high)));
}

inline __m128i Load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
#endif

// Source row through the palette; the spare pixels repeat the last column, the
// right neighbour that mixes with it.
void Convert(const uint8_t* source, const uint32_t* colours, uint32_t* out) {
  // Unrolled, the loop runs at the machine's load rate.
#pragma GCC unroll 8
  for (int x = 0; x < kSourceWidth; ++x) out[x] = colours[source[x]];
  std::fill(out + kSourceWidth, out + kSourceWidth + kSpare, out[kSourceWidth - 1]);
}

#if SCALER_SSE2
// The target is read next by another process (the display server), and by
// the next picture, 14 ms later, it has long left this core's caches. Plain
// stores would first fetch every line they write; streaming stores write
// whole lines straight to memory. They need 16-byte aligned addresses.
inline void Stream(uint32_t* p, __m128i v) { _mm_stream_si128(reinterpret_cast<__m128i*>(p), v); }
inline bool Aligned(const uint32_t* p) { return (reinterpret_cast<uintptr_t>(p) & 15) == 0; }
#endif

// out = a and b mixed with weight w of b (1..255), n pixels, written exactly;
// `stream`: out is the target.
void BlendRows(const uint32_t* a, const uint32_t* b, int w, uint32_t* out, int n, bool simd, bool stream) {
  int i = 0;
#if SCALER_SSE2
  if (simd) {
    const auto mix = [&](auto put) {
      // Where both rows hold the same colour the mix is that colour: flat
      // areas, common in these pictures, cost a compare instead of a mix.
      const __m128i w2 = _mm_set1_epi16(static_cast<int16_t>(2 * w));
      for (; i + 4 <= n; i += 4) {
        const __m128i va = Load(a + i);
        const __m128i vb = Load(b + i);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(va, vb)) == 0xFFFF) {
          put(out + i, va);
        } else {
          put(out + i, BlendLanes(va, vb, w2, w2));
        }
      }
    };
    if (stream) {
      for (; i < n && !Aligned(out + i); ++i) out[i] = Blend(a[i], b[i], static_cast<uint32_t>(w));
      mix(Stream);
    } else {
      mix(Store);
    }
  }
#endif
  (void)stream;
  // Byte lanes with 16-bit products: the compiler vectorises this on its own.
  const uint8_t* __restrict pa = reinterpret_cast<const uint8_t*>(a + i);
  const uint8_t* __restrict pb = reinterpret_cast<const uint8_t*>(b + i);
  uint8_t* __restrict d = reinterpret_cast<uint8_t*>(out + i);
  const uint16_t wb = static_cast<uint16_t>(w);
  const uint16_t wa = static_cast<uint16_t>(256 - w);
  const int bytes = 4 * (n - i);
  for (int k = 0; k < bytes; ++k) d[k] = static_cast<uint8_t>((pa[k] * wa + pb[k] * wb) >> 8);
}

// A finished row into the target.
void Emit(const uint32_t* row, int n, uint32_t* out, bool simd) {
#if SCALER_SSE2
  if (simd) {
    int i = 0;
    for (; i < n && !Aligned(out + i); ++i) out[i] = row[i];
    for (; i + 4 <= n; i += 4) Stream(out + i, Load(row + i));
    for (; i < n; ++i) out[i] = row[i];
    return;
  }
#endif
  std::memcpy(out, row, sizeof(uint32_t) * static_cast<size_t>(n));
}

// Each of the 320 pixels copied `factor` times, 320 * factor pixels written exactly.
void Replicate(const uint32_t* in, int factor, uint32_t* out, bool simd) {
  if (factor == 1) {
    std::memcpy(out, in, sizeof(uint32_t) * kSourceWidth);
    return;
  }
#if SCALER_SSE2
  if (simd) {
    if (factor == 2) {
      for (int x = 0; x < kSourceWidth; x += 4, out += 8) {
        const __m128i v = Load(in + x);
        Store(out, _mm_unpacklo_epi32(v, v));
        Store(out + 4, _mm_unpackhi_epi32(v, v));
      }
    } else if (factor == 3) {
      for (int x = 0; x < kSourceWidth; x += 4, out += 12) {
        const __m128i v = Load(in + x);
        Store(out, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 0, 0)));
        Store(out + 4, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 2, 1, 1)));
        Store(out + 8, _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 3, 2)));
      }
    } else if (factor == 4) {
      for (int x = 0; x < kSourceWidth; x += 4, out += 16) {
        const __m128i v = Load(in + x);
        Store(out, _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 0, 0, 0)));
        Store(out + 4, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 1, 1, 1)));
        Store(out + 8, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 2, 2, 2)));
        Store(out + 12, _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 3, 3)));
      }
    } else {
      // Whole vectors of one colour; each spills into the next pixel's
      // columns, which are written after it, except for the last pixel.
      const int vectors = (factor + 3) / 4;
      auto splat = [&](__m128i v) {
        for (int k = 0; k < vectors; ++k) Store(out + 4 * k, v);
        out += factor;
      };
      for (int x = 0; x < kSourceWidth - 4; x += 4) {
        const __m128i v = Load(in + x);
        splat(_mm_shuffle_epi32(v, _MM_SHUFFLE(0, 0, 0, 0)));
        splat(_mm_shuffle_epi32(v, _MM_SHUFFLE(1, 1, 1, 1)));
        splat(_mm_shuffle_epi32(v, _MM_SHUFFLE(2, 2, 2, 2)));
        splat(_mm_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 3, 3)));
      }
      for (int x = kSourceWidth - 4; x < kSourceWidth - 1; ++x) splat(_mm_set1_epi32(static_cast<int>(in[x])));
      std::fill(out, out + factor, in[kSourceWidth - 1]);
    }
    return;
  }
#endif
  for (int x = 0; x < kSourceWidth; ++x, out += factor) std::fill(out, out + factor, in[x]);
}

#if SCALER_SSE2
// A widened row from its converted row and mixed columns: `stores` whole
// vectors cover each source column's run of copies (runs are at most
// 4 * stores long), then its `layers` mixed columns. Stores spill past a run
// or past the mixed columns; what spills is overwritten by the columns that
// follow, or lands in the row's spare pixels.
template <int stores, int layers>
void AssembleRow(const uint32_t* in, const uint32_t* mixed, const int* starts, const int* mixes_at, uint32_t* out) {
  auto put = [&](int x, __m128i v) {
    uint32_t* run = out + starts[x];
    Store(run, v);
    if (stores == 2) Store(run + 4, v);
    uint32_t* mix = out + mixes_at[x];
    if (layers == 2) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(mix), _mm_loadl_epi64(reinterpret_cast<const __m128i*>(mixed + 2 * x)));
    } else {
      *mix = mixed[x];
    }
  };
  for (int x = 0; x < kSourceWidth; x += 4) {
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
  simd_ = SCALER_SSE2 && kernels == Kernels::kFastest;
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
    assemble_ = layers_ == 1 ? (two ? AssembleRow<2, 1> : AssembleRow<1, 1>) : (two ? AssembleRow<2, 2> : AssembleRow<1, 2>);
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
  if (fresh) Convert(screen + kSourceWidth * row, colours, s.pixels.data());
  return s.pixels.data();
}

const uint32_t* SharpScaler::Widened(int row, const uint8_t* screen, const uint32_t* colours) const {
  bool fresh = false;
  Slot& s = Reuse(widened_, row, fresh);
  if (!fresh) return s.pixels.data();
  const uint32_t* in = Converted(row, screen, colours);
  const int layers = layers_;
  uint32_t* mixed = mixed_.data();

  // The mixed columns first, every layer for all 320 source columns at once
  // (where a column has fewer, the weight 0 leaves a harmless copy).
  int x = 0;
#if SCALER_SSE2
  if (simd_) {
    const int16_t* lw = lane_weights_.data();
    for (; x + 4 <= kSourceWidth; x += 4) {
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
  for (; x < kSourceWidth; ++x) {
    for (int k = 0; k < layers; ++k) {
      mixed[x * layers + k] =
          Blend(in[x], in[x + 1], static_cast<uint32_t>(weights_[static_cast<size_t>(k * kSourceWidth + x)]));
    }
  }

  // Then the row from left to right: runs of copies, mixed columns between.
  uint32_t* out = s.pixels.data();
#if SCALER_SSE2
  if (simd_ && assemble_ != nullptr) {
    assemble_(in, mixed, starts_.data(), mixes_at_.data(), out);
    return out;
  }
#endif
  for (x = 0; x < kSourceWidth; ++x) {
    std::fill_n(out + starts_[static_cast<size_t>(x)], runs_[static_cast<size_t>(x)], in[x]);
    std::copy_n(mixed + x * layers, blends_[static_cast<size_t>(x)], out + mixes_at_[static_cast<size_t>(x)]);
  }
  return out;
}

std::pair<int, int> SharpScaler::Scale(const uint8_t* screen, const uint32_t* colours, const bool* changed,
                                      uint32_t* out, int pitch) const {
  // Each source row is converted and widened at most once per picture.
  for (Slot& s : converted_) s.row = -1;
  for (Slot& s : widened_) s.row = -1;
  int first_written = height_;
  int last_written = -1;
  int replicated = -1;  // the source row whose copy row_ holds (whole_)
  uint32_t* row = row_.data();
  for (int y = 0; y < height_; ++y) {
    const Tap& t = rows_[static_cast<size_t>(y)];
    if (!changed[t.first] && !changed[t.second]) continue;
    first_written = std::min(first_written, y);
    last_written = y;
    uint32_t* dst = out + static_cast<std::ptrdiff_t>(y) * pitch;
    if (whole_) {
      // Columns are plain copies, so rows mix at the source's width and are
      // widened afterwards: the same pixels for a fraction of the work.
      const uint32_t* a = Converted(t.first, screen, colours);
      if (t.weight == 0) {
        if (replicated != t.first) Replicate(a, factor_, row, simd_);
        replicated = t.first;
      } else {
        BlendRows(a, Converted(t.second, screen, colours), t.weight, blend_.data(), kSourceWidth, simd_, false);
        Replicate(blend_.data(), factor_, row, simd_);
        replicated = -1;
      }
      Emit(row, width_, dst, simd_);
    } else {
      const uint32_t* a = Widened(t.first, screen, colours);
      if (t.weight == 0) {
        Emit(a, width_, dst, simd_);
      } else {
        BlendRows(a, Widened(t.second, screen, colours), t.weight, dst, width_, simd_, true);
      }
    }
  }
#if SCALER_SSE2
  if (simd_) _mm_sfence();  // the streamed rows are in memory before the caller hands them on
#endif
  return {first_written, last_written};
}

}  // namespace scaler
