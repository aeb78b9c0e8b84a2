// Windows has no session bus for SDL to reach for.
#include "platform/sdl/start.h"

namespace platform::sdl {

void KeepSessionBusFromLaunching() {}

}  // namespace platform::sdl
