#pragma once
// What the shared platform code needs from whichever backend is linked in
// (sdl/ or headless/), and the shared state both backends present from.
#include <atomic>
#include <csignal>
#include <cstdint>
#include <functional>
#include <string_view>

namespace platform {

// The display's memory and colour table, shared by both backends.
struct DisplayState {
  uint8_t screen[320 * 200];
  uint8_t palette[768];
  bool graphics;
};
DisplayState& Display();

// Fills the display's 256 colours as 0xFFRRGGBB with the 6-bit to 8-bit rule
// c * 255 + 31) / 63, and converts page 0 through them.
void PaletteToArgb(const uint8_t* palette, uint32_t* argb256);
void ScreenToArgb(const uint8_t* screen, const uint32_t* argb256, uint32_t* out);
inline uint8_t SixToEight(uint8_t c) { return static_cast<uint8_t>((c * 255 + 31) / 63); }

// Seeds the generator of Random (the same output on every machine).
void SeedRandomWith(uint32_t seed);

// The signal that ends the show, 0 while none arrived.
extern volatile std::sig_atomic_t g_pending_signal;
void InstallSignalHandlers();
// Throws Interrupted when a signal is pending.
void CheckSignal();

// Runs the termination hooks and removes every file still registered; safe
// to call more than once.
void RunTermination();

// Runs `body` (the intro) and turns every way of ending into an exit code;
// on a signal, cleans up and raises it again with its default action.
int RunProgram(const std::function<void()>& body);

// Written by the shared code, provided by the backend.
namespace backend {
std::string_view ProgramName();
void Trace(std::string_view event);  // headless trace; the real backend ignores it
void CloseDisplay();                 // releases the window (idempotent)
}  // namespace backend

}  // namespace platform
