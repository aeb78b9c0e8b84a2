// The session bus on Linux: SDL's helpers reach for it, and libdbus would
// launch a new one when the viewer has none.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/sdl/start.h"

namespace platform::sdl {

void KeepSessionBusFromLaunching() {
  // A bus the viewer has is still used: one named by DBUS_SESSION_BUS_ADDRESS,
  // or the user bus that libdbus finds by itself (a socket of ours at
  // $XDG_RUNTIME_DIR/bus). Only the last resort, launching a new bus, is left out.
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr) return;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr) {
    char bus[4096];
    std::snprintf(bus, sizeof bus, "%s/bus", runtime);
    struct stat st {};
    if (::lstat(bus, &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::getuid()) return;
  }
  // Not an address libdbus can connect to, so it fails at once and quietly.
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

}  // namespace platform::sdl
