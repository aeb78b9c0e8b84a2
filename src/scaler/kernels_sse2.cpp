// The loops in SSE2, which every x86-64 processor has.
#include "scaler/kernels.h"
#include "scaler/kernels_inline.h"

#if defined(__SSE2__)
#include <emmintrin.h>

#include <cstring>

#include "scaler/kernels_sse2.h"

namespace scaler::kernels {

namespace {

SCALER_INLINE __m128i Load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
SCALER_INLINE void Store(uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// The mix for four pixels. (a * (256 - w) + b * w) >> 8 equals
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

void Replicate(const uint32_t* in, int factor, uint32_t* out, int first, int last) {
  const int begin = GroupBegin(first);
  const int end = GroupEnd(last);
  if (factor == 1) {
    std::memcpy(out + begin, in + begin, sizeof(uint32_t) * static_cast<size_t>(end - begin));
    return;
  }
  out += begin * factor;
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
}

void Mix(const uint32_t* in, const Mixing& m, int begin, int end, uint32_t* mixed) {
  const int layers = m.layers;
  const int16_t* lw = m.lane_weights;
  // Every layer for four source columns at once (where a column has fewer,
  // the weight 0 leaves a harmless copy).
  for (int x = begin; x < end; x += 4) {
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

// `stores` whole vectors cover each source column's run of copies (runs
// are at most 4 * stores long), then its `layers` mixed columns.
template <int stores, int layers>
void AssembleRow(const uint32_t* in, const uint32_t* mixed, const Layout& l, int begin, int end, uint32_t* out) {
  const int* starts = l.starts;
  const int* mixes_at = l.mixes_at;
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

[[maybe_unused]] void StreamLines(const uint32_t* row, uint32_t* out, int lines) {
  for (; lines > 0; --lines, row += kLine, out += kLine) {
    for (int k = 0; k < kLine; k += 4) _mm_stream_si128(reinterpret_cast<__m128i*>(out + k), Load(row + k));
  }
}

void Fence() { _mm_sfence(); }

}  // namespace

void BlendRowsSse2(const uint32_t* a, const uint32_t* b, int w, uint32_t* out, int n, int done) {
  int i = done;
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
  BlendRowsPortable(a + i, b + i, w, out + i, n - i);
}

namespace {
void BlendRows(const uint32_t* a, const uint32_t* b, int w, uint32_t* out, int n) { BlendRowsSse2(a, b, w, out, n, 0); }
}  // namespace

// WebAssembly has no streaming stores (emscripten makes them plain ones), so
// there a big target is made in place rather than copied out line by line.
#if defined(__EMSCRIPTEN__)
constexpr void (*kStreamLines)(const uint32_t*, uint32_t*, int) = nullptr;
#else
constexpr auto kStreamLines = StreamLines;
#endif

const Table kSse2 = {BlendRows,
                     Replicate,
                     Mix,
                     {{AssembleRow<1, 1>, AssembleRow<1, 2>}, {AssembleRow<2, 1>, AssembleRow<2, 2>}},
                     kStreamLines,
                     Fence};

const Table* Sse2() { return &kSse2; }

}  // namespace scaler::kernels

#else

namespace scaler::kernels {
const Table* Sse2() { return nullptr; }
}  // namespace scaler::kernels

#endif
