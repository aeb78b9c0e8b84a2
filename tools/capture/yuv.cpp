#include "yuv.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// Where the compiler can build a function for AVX2 and pick it at run time.
#if defined(__SSE2__) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define YUV_AVX2 1
#else
#define YUV_AVX2 0
#endif

namespace capture {

namespace {

// BT.709's weights (0.2126, 0.7152, 0.0722) in limited range, in units of
// 2^-15: luma scaled by 219/255; Cb = (B - Y) / 1.8556 and Cr = (R - Y) /
// 1.5748 scaled by 224/255. Each chroma row sums to 0, so greys have
// Cb = Cr = 128 exactly, and white is Y = 235.
constexpr int kYr = 5983, kYg = 20127, kYb = 2032;
constexpr int kCbR = -3298, kCbG = -11094, kCbB = 14392;
constexpr int kCrR = 14392, kCrG = -13072, kCrB = -1320;
constexpr int kShift = 15;
// The offsets with half a unit for rounding; chroma is made from the sum
// of four pixels, two more bits.
constexpr int kYOffset = (16 << kShift) + (1 << (kShift - 1));
constexpr int kCOffset = (128 << (kShift + 2)) + (1 << (kShift + 1));

struct Planes {
  uint8_t* y;
  uint8_t* cb;
  uint8_t* cr;
};

Planes PlanesOf(uint8_t* yuv, int width, int height) {
  const std::size_t luma = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  return {yuv, yuv + luma, yuv + luma + luma / 4};
}

inline int R(uint32_t p) { return static_cast<int>((p >> 16) & 0xFF); }
inline int G(uint32_t p) { return static_cast<int>((p >> 8) & 0xFF); }
inline int B(uint32_t p) { return static_cast<int>(p & 0xFF); }

inline uint8_t Luma(uint32_t p) { return static_cast<uint8_t>((kYr * R(p) + kYg * G(p) + kYb * B(p) + kYOffset) >> kShift); }

// Pixels x and x + 1 of two rows: their luma, and the block's chroma.
inline void Block(const uint32_t* top, const uint32_t* bottom, int x, uint8_t* y_top, uint8_t* y_bottom, uint8_t* cb,
                  uint8_t* cr) {
  const uint32_t a = top[x], b = top[x + 1], c = bottom[x], d = bottom[x + 1];
  y_top[x] = Luma(a);
  y_top[x + 1] = Luma(b);
  y_bottom[x] = Luma(c);
  y_bottom[x + 1] = Luma(d);
  const int r = R(a) + R(b) + R(c) + R(d);
  const int g = G(a) + G(b) + G(c) + G(d);
  const int bl = B(a) + B(b) + B(c) + B(d);
  cb[x / 2] = static_cast<uint8_t>((kCbR * r + kCbG * g + kCbB * bl + kCOffset) >> (kShift + 2));
  cr[x / 2] = static_cast<uint8_t>((kCrR * r + kCrG * g + kCrB * bl + kCOffset) >> (kShift + 2));
}

#if defined(__SSE2__)
inline __m128i Load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// The two halves of pmaddwd's products per pixel added: for four pixels'
// products in a (pixels 0, 1) and b (pixels 2, 3), their four sums.
inline __m128i Pairs(__m128i a, __m128i b) {
  const __m128 fa = _mm_castsi128_ps(a), fb = _mm_castsi128_ps(b);
  return _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(fa, fb, _MM_SHUFFLE(2, 0, 2, 0))),
                       _mm_castps_si128(_mm_shuffle_ps(fa, fb, _MM_SHUFFLE(3, 1, 3, 1))));
}

// Luma of four pixels as four 32-bit lanes.
inline __m128i Luma4(__m128i v, __m128i weights, __m128i offset) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i sums = Pairs(_mm_madd_epi16(_mm_unpacklo_epi8(v, zero), weights),
                             _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), weights));
  return _mm_srli_epi32(_mm_add_epi32(sums, offset), kShift);
}

// Sixteen pixels of a row: their luma.
inline void Luma16(const uint32_t* row, uint8_t* out, __m128i weights, __m128i offset) {
  const __m128i a = _mm_packs_epi32(Luma4(Load(row), weights, offset), Luma4(Load(row + 4), weights, offset));
  const __m128i b = _mm_packs_epi32(Luma4(Load(row + 8), weights, offset), Luma4(Load(row + 12), weights, offset));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(a, b));
}

// Four pixels of two rows: the channel sums of the two 2 x 2 blocks, as
// 16-bit lanes (B, G, R, spare of the first block, then of the second).
inline __m128i BlockSums(__m128i top, __m128i bottom) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i low = _mm_add_epi16(_mm_unpacklo_epi8(top, zero), _mm_unpacklo_epi8(bottom, zero));
  const __m128i high = _mm_add_epi16(_mm_unpackhi_epi8(top, zero), _mm_unpackhi_epi8(bottom, zero));
  return _mm_add_epi16(_mm_unpacklo_epi64(low, high), _mm_unpackhi_epi64(low, high));
}

// Eight blocks' sums (four vectors of BlockSums) under one set of weights:
// eight chroma samples.
inline void Chroma8(const __m128i* sums, uint8_t* out, __m128i weights, __m128i offset) {
  const auto four = [&](__m128i a, __m128i b) {
    return _mm_srli_epi32(_mm_add_epi32(Pairs(_mm_madd_epi16(a, weights), _mm_madd_epi16(b, weights)), offset),
                          kShift + 2);
  };
  const __m128i words = _mm_packs_epi32(four(sums[0], sums[1]), four(sums[2], sums[3]));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(words, words));
}
#endif

}  // namespace

namespace {

// Columns x..x1 of a pair of rows, SSE2 where whole groups of 16 fit.
void RowPair(const uint32_t* top, const uint32_t* bottom, uint8_t* y_top, uint8_t* y_bottom, uint8_t* cb, uint8_t* cr,
             int x, int x1) {
#if defined(__SSE2__)
  const __m128i luma = _mm_setr_epi16(kYb, kYg, kYr, 0, kYb, kYg, kYr, 0);
  const __m128i cb_weights = _mm_setr_epi16(kCbB, kCbG, kCbR, 0, kCbB, kCbG, kCbR, 0);
  const __m128i cr_weights = _mm_setr_epi16(kCrB, kCrG, kCrR, 0, kCrB, kCrG, kCrR, 0);
  const __m128i y_offset = _mm_set1_epi32(kYOffset);
  const __m128i c_offset = _mm_set1_epi32(kCOffset);
  for (; x + 16 <= x1 + 1; x += 16) {
    Luma16(top + x, y_top + x, luma, y_offset);
    Luma16(bottom + x, y_bottom + x, luma, y_offset);
    __m128i sums[4];
    for (int k = 0; k < 4; ++k) sums[k] = BlockSums(Load(top + x + 4 * k), Load(bottom + x + 4 * k));
    Chroma8(sums, cb + x / 2, cb_weights, c_offset);
    Chroma8(sums, cr + x / 2, cr_weights, c_offset);
  }
#endif
  for (; x < x1; x += 2) Block(top, bottom, x, y_top, y_bottom, cb, cr);
}

#if YUV_AVX2
// The same 32 columns at a time, where the processor has AVX2. Its packs
// work within 128-bit halves, so their results are put back in order.
__attribute__((target("avx2"))) inline __m256i Load8(const uint32_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

__attribute__((target("avx2"))) inline __m256i Pairs8(__m256i a, __m256i b) {
  const __m256 fa = _mm256_castsi256_ps(a), fb = _mm256_castsi256_ps(b);
  return _mm256_add_epi32(_mm256_castps_si256(_mm256_shuffle_ps(fa, fb, _MM_SHUFFLE(2, 0, 2, 0))),
                          _mm256_castps_si256(_mm256_shuffle_ps(fa, fb, _MM_SHUFFLE(3, 1, 3, 1))));
}

// Luma of eight pixels, in order, as 32-bit lanes.
__attribute__((target("avx2"))) inline __m256i Luma8(__m256i v, __m256i weights, __m256i offset) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i sums = Pairs8(_mm256_madd_epi16(_mm256_unpacklo_epi8(v, zero), weights),
                              _mm256_madd_epi16(_mm256_unpackhi_epi8(v, zero), weights));
  return _mm256_srli_epi32(_mm256_add_epi32(sums, offset), kShift);
}

#define AVX2 __attribute__((target("avx2")))

AVX2 inline __m256i Order() { return _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7); }

// 32 pixels of a row: their luma.
AVX2 inline void Luma32(const uint32_t* row, uint8_t* out, __m256i weights, __m256i offset) {
  const __m256i a = _mm256_packs_epi32(Luma8(Load8(row), weights, offset), Luma8(Load8(row + 8), weights, offset));
  const __m256i b =
      _mm256_packs_epi32(Luma8(Load8(row + 16), weights, offset), Luma8(Load8(row + 24), weights, offset));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permutevar8x32_epi32(_mm256_packus_epi16(a, b), Order()));
}

// Eight pixels of two rows: the channel sums of their four blocks, in order.
AVX2 inline __m256i BlockSums8(const uint32_t* top, const uint32_t* bottom) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i t = Load8(top), u = Load8(bottom);
  const __m256i low = _mm256_add_epi16(_mm256_unpacklo_epi8(t, zero), _mm256_unpacklo_epi8(u, zero));
  const __m256i high = _mm256_add_epi16(_mm256_unpackhi_epi8(t, zero), _mm256_unpackhi_epi8(u, zero));
  return _mm256_add_epi16(_mm256_unpacklo_epi64(low, high), _mm256_unpackhi_epi64(low, high));
}

AVX2 inline __m256i Chroma8(__m256i a, __m256i b, __m256i weights, __m256i offset) {
  return _mm256_srli_epi32(
      _mm256_add_epi32(Pairs8(_mm256_madd_epi16(a, weights), _mm256_madd_epi16(b, weights)), offset), kShift + 2);
}

// Sixteen blocks' sums (four vectors of BlockSums8): sixteen chroma samples.
AVX2 inline void Chroma16(const __m256i* sums, uint8_t* out, __m256i weights, __m256i offset) {
  // Blocks 0, 1, 4, 5, 8, 9, 12, 13 | 2, 3, 6, 7, 10, 11, 14, 15 as words, then in order.
  const __m256i words = _mm256_permutevar8x32_epi32(
      _mm256_packs_epi32(Chroma8(sums[0], sums[1], weights, offset), Chroma8(sums[2], sums[3], weights, offset)),
      Order());
  const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), _MM_SHUFFLE(3, 1, 2, 0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(bytes));
}

AVX2 void RowPairAvx2(const uint32_t* top, const uint32_t* bottom, uint8_t* y_top, uint8_t* y_bottom, uint8_t* cb,
                      uint8_t* cr, int x, int x1) {
  const __m256i luma = _mm256_setr_epi16(kYb, kYg, kYr, 0, kYb, kYg, kYr, 0, kYb, kYg, kYr, 0, kYb, kYg, kYr, 0);
  const __m256i cb_weights =
      _mm256_setr_epi16(kCbB, kCbG, kCbR, 0, kCbB, kCbG, kCbR, 0, kCbB, kCbG, kCbR, 0, kCbB, kCbG, kCbR, 0);
  const __m256i cr_weights =
      _mm256_setr_epi16(kCrB, kCrG, kCrR, 0, kCrB, kCrG, kCrR, 0, kCrB, kCrG, kCrR, 0, kCrB, kCrG, kCrR, 0);
  const __m256i y_offset = _mm256_set1_epi32(kYOffset);
  const __m256i c_offset = _mm256_set1_epi32(kCOffset);
  for (; x + 32 <= x1 + 1; x += 32) {
    Luma32(top + x, y_top + x, luma, y_offset);
    Luma32(bottom + x, y_bottom + x, luma, y_offset);
    const __m256i sums[4] = {BlockSums8(top + x, bottom + x), BlockSums8(top + x + 8, bottom + x + 8),
                             BlockSums8(top + x + 16, bottom + x + 16), BlockSums8(top + x + 24, bottom + x + 24)};
    Chroma16(sums, cb + x / 2, cb_weights, c_offset);
    Chroma16(sums, cr + x / 2, cr_weights, c_offset);
  }
  RowPair(top, bottom, y_top, y_bottom, cb, cr, x, x1);
}

bool HasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
#endif

}  // namespace

void ToYuv420(const uint32_t* rgb, int pitch, int width, int height, int x0, int x1, int y0, int y1, uint8_t* yuv,
              YuvLoops loops) {
  const Planes p = PlanesOf(yuv, width, height);
  auto row_pair = RowPair;
#if YUV_AVX2
  static const bool avx2 = HasAvx2();
  if (loops == YuvLoops::kFastest && avx2) row_pair = RowPairAvx2;
#endif
  for (int y = y0; y < y1; y += 2) {
    const uint32_t* top = rgb + static_cast<std::ptrdiff_t>(y) * pitch;
    uint8_t* y_top = p.y + static_cast<std::ptrdiff_t>(y) * width;
    const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(y / 2) * (width / 2);
    if (loops == YuvLoops::kPortable) {
      for (int x = x0; x < x1; x += 2) Block(top, top + pitch, x, y_top, y_top + width, p.cb + at, p.cr + at);
    } else {
      row_pair(top, top + pitch, y_top, y_top + width, p.cb + at, p.cr + at, x0, x1);
    }
  }
}

}  // namespace capture
