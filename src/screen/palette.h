#pragma once
// A palette as the show keeps it: 256 entries of three 6-bit components,
// red, green, blue, in index order.
#include <cstdint>

#include "platform/platform.h"

namespace screen {

using platform::kPaletteBytes;
using Palette = uint8_t[kPaletteBytes];

}  // namespace screen
