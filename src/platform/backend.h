#pragma once
// The contract between the shared platform code and the backend linked in
// (sdl/, headless/ or web/): what every backend provides beside the
// operations of platform.h, and the shared state it presents from.
#include <cstdint>
#include <string_view>

#include "platform/platform.h"

namespace platform {

// The display's memory and colour table, shared by every backend.
struct DisplayState {
  uint8_t screen[kPageBytes];
  uint8_t palette[kPaletteBytes];
  bool graphics;
};
DisplayState& Display();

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

// Seeds the generator of Random (the same output on every machine).
void SeedRandomWith(uint32_t seed);

// Throws Interrupted when a terminating signal has arrived; the backends'
// waits call it so that a signal ends the show at once.
void CheckSignal();

// Provided by the backend, called by the shared code.
namespace backend {
std::string_view ProgramName();
// An event of the capture trace, "EVENT" or "EVENT DETAIL"; the other
// backends ignore it.
void Trace(std::string_view event);
void Trace(std::string_view event, std::string_view detail);
void CloseDisplay();                 // releases the window (idempotent)
}  // namespace backend

}  // namespace platform
