/*
 * Compares a new 320x200 picture with the one held and gives each row a single span from its first
 * to its last differing pixel, unchanged pixels between them included. ShownPicture::Next must
 * compare before it copies, since FindChanges reads the old picture from the very arrays the copy
 * overwrites.
 */
#include "scaler/shown_picture.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace scaler {

namespace {
constexpr int kSourceWidth = 320;
constexpr int kSourceHeight = 200;
}  // namespace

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
    // A changed index counts even if both indexes show the same colour.
    auto differs = [&](int x) __attribute__((always_inline)) { return was[x] != now[x] || recoloured[now[x]] != 0; };
    // Whether a pixel of the 16 from x on looks different.
    auto block = [&](int x) __attribute__((always_inline)) {
#if defined(__SSE2__)
      if (count <= kFewColours) {
        const __m128i n = _mm_loadu_si128(reinterpret_cast<const __m128i*>(now + x));
        __m128i same = _mm_cmpeq_epi8(n, _mm_loadu_si128(reinterpret_cast<const __m128i*>(was + x)));
        for (int k = 0; k < count; ++k) {
          // Clears the bytes whose index is recoloured, so 0xFFFF is left only when all 16 pixels
          // keep both index and colour.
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
    // Equal indexes settle the row only while no colour changed.
    if (count == 0 && std::memcmp(was, now, kSourceWidth) == 0) continue;
    int first = 0;
    while (first < kSourceWidth && !block(first)) first += kBlock;
    if (first == kSourceWidth) continue;
    // The forward scan found a differing block, so the scan back needs no lower bound. With only
    // column 37 changed both stop at block 32; then first climbs to 37 and last falls from 47 to
    // 37.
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

}  // namespace scaler
