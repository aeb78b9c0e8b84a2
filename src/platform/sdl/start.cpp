/*
 * Keeps one process-wide copy of the start options; until set, readers get the defaults.
 */
#include "platform/sdl/start.h"

namespace platform::sdl {

namespace {

StartOptions g_start;

}  // namespace

void SetStartOptions(const StartOptions& options) { g_start = options; }

const StartOptions& Start() { return g_start; }

}  // namespace platform::sdl
