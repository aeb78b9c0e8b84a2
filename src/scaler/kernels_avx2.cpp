// The loops that gain from AVX2, built for it function by function and
// chosen at run time where the processor has it; the rest are SSE2's. The
// size build has none: the processor check alone would cost 4.5 kB.
#include "scaler/kernels.h"
#include "scaler/kernels_inline.h"

#if defined(__SSE2__) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(VORKA_SIZE_BUILD)
#include <immintrin.h>

#include "scaler/kernels_sse2.h"

namespace scaler::kernels {

namespace {

// The mix eight pixels at a time, for whole groups of eight; the rest as SSE2 does it.
__attribute__((target("avx2"))) void BlendRows(const uint32_t* a, const uint32_t* b, int w, uint32_t* out, int n) {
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
  BlendRowsSse2(a, b, w, out, n, i);
}

// Streaming stores of half a line reach memory much faster than of a quarter.
__attribute__((target("avx2"))) void StreamLines(const uint32_t* row, uint32_t* out, int lines) {
  for (; lines > 0; --lines, row += kLine, out += kLine) {
    for (int k = 0; k < kLine; k += 8) {
      _mm256_stream_si256(reinterpret_cast<__m256i*>(out + k),
                          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + k)));
    }
  }
}

}  // namespace

const Table* Avx2() {
  __builtin_cpu_init();
  if (!__builtin_cpu_supports("avx2")) return nullptr;
  static const Table table = [] {
    Table t = kSse2;
    t.blend_rows = BlendRows;
    t.stream_lines = StreamLines;
    return t;
  }();
  return &table;
}

}  // namespace scaler::kernels

#else

namespace scaler::kernels {
const Table* Avx2() { return nullptr; }
}  // namespace scaler::kernels

#endif
