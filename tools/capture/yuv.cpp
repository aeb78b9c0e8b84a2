#include "yuv.h"

#if defined(__SSE2__)
#include <emmintrin.h>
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

void ToYuv420Portable(const uint32_t* rgb, int pitch, int width, int height, int x0, int x1, int y0, int y1,
                      uint8_t* yuv) {
  const Planes p = PlanesOf(yuv, width, height);
  for (int y = y0; y < y1; y += 2) {
    const uint32_t* top = rgb + static_cast<std::ptrdiff_t>(y) * pitch;
    const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(y / 2) * (width / 2);
    for (int x = x0; x < x1; x += 2) {
      Block(top, top + pitch, x, p.y + static_cast<std::ptrdiff_t>(y) * width, p.y + static_cast<std::ptrdiff_t>(y + 1) * width,
            p.cb + at, p.cr + at);
    }
  }
}

void ToYuv420(const uint32_t* rgb, int pitch, int width, int height, int x0, int x1, int y0, int y1, uint8_t* yuv) {
#if defined(__SSE2__)
  const Planes p = PlanesOf(yuv, width, height);
  const __m128i luma = _mm_setr_epi16(kYb, kYg, kYr, 0, kYb, kYg, kYr, 0);
  const __m128i cb = _mm_setr_epi16(kCbB, kCbG, kCbR, 0, kCbB, kCbG, kCbR, 0);
  const __m128i cr = _mm_setr_epi16(kCrB, kCrG, kCrR, 0, kCrB, kCrG, kCrR, 0);
  const __m128i y_offset = _mm_set1_epi32(kYOffset);
  const __m128i c_offset = _mm_set1_epi32(kCOffset);
  for (int y = y0; y < y1; y += 2) {
    const uint32_t* top = rgb + static_cast<std::ptrdiff_t>(y) * pitch;
    const uint32_t* bottom = top + pitch;
    uint8_t* y_top = p.y + static_cast<std::ptrdiff_t>(y) * width;
    uint8_t* y_bottom = y_top + width;
    const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(y / 2) * (width / 2);
    int x = x0;
    for (; x + 16 <= x1 + 1; x += 16) {
      Luma16(top + x, y_top + x, luma, y_offset);
      Luma16(bottom + x, y_bottom + x, luma, y_offset);
      __m128i sums[4];
      for (int k = 0; k < 4; ++k) sums[k] = BlockSums(Load(top + x + 4 * k), Load(bottom + x + 4 * k));
      Chroma8(sums, p.cb + at + x / 2, cb, c_offset);
      Chroma8(sums, p.cr + at + x / 2, cr, c_offset);
    }
    for (; x < x1; x += 2) Block(top, bottom, x, y_top, y_bottom, p.cb + at, p.cr + at);
  }
#else
  ToYuv420Portable(rgb, pitch, width, height, x0, x1, y0, y1, yuv);
#endif
}

}  // namespace capture
