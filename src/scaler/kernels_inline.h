#pragma once
// What the loops of every table share.
#include <cstdint>

namespace scaler::kernels {

// The small helpers of the loops are always inlined, also where the build
// optimises for size: a call in a pixel loop costs more than the loop.
#define SCALER_INLINE inline __attribute__((always_inline))

// Every mix is (a * (256 - w) + b * w) >> 8 per 8-bit channel.
SCALER_INLINE uint32_t Blend(uint32_t a, uint32_t b, uint32_t w) {
  const uint32_t v = 256 - w;
  const uint32_t rb = ((a & 0x00FF00FFu) * v + (b & 0x00FF00FFu) * w) >> 8;
  const uint32_t ag = ((a >> 8) & 0x00FF00FFu) * v + ((b >> 8) & 0x00FF00FFu) * w;
  return (rb & 0x00FF00FFu) | (ag & 0xFF00FF00u);
}

}  // namespace scaler::kernels
