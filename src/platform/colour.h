#pragma once
// The display's 6-bit colours as the 8-bit colours of a window, a page, a
// picture file or a video frame.
#include <cstdint>

namespace platform {

// A 6-bit colour component as 8 bits: the nearest value, 63 becoming 255.
inline uint8_t SixToEight(uint8_t c) { return static_cast<uint8_t>((c * 255 + 31) / 63); }

// A 6-bit palette of 256 entries as 0x00RRGGBB words (a 32-bit picture's
// colours: the video's frames, the benchmarks' window).
inline void PaletteToXrgb(const uint8_t* palette, uint32_t* colours) {
  for (int i = 0; i < 256; ++i) {
    const uint8_t* e = palette + 3 * i;
    colours[i] = uint32_t{SixToEight(e[0])} << 16 | uint32_t{SixToEight(e[1])} << 8 | SixToEight(e[2]);
  }
}

}  // namespace platform
