#pragma once
// The contract between the shared platform code and the backend linked in
// (sdl/, headless/ or web/): what every backend provides beside the
// operations of platform.h, and the shared state it presents from.
#include <cstdint>
#include <string_view>

#include "platform/colour.h"
#include "platform/platform.h"
#include "platform/program.h"

namespace platform {

// The display's memory and colour table, shared by every backend.
struct DisplayState {
  uint8_t screen[kPageBytes];
  uint8_t palette[kPaletteBytes];
  bool graphics;
};
DisplayState& Display();

// Seeds the generator of Random (the same output on every machine).
void SeedRandomWith(uint32_t seed);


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
