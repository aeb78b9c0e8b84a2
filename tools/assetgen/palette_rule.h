#pragma once
#include <array>
#include <cstdint>

#include "platform/platform.h"

namespace assetgen {

// A palette as stored: 8-bit components, red, green, blue, in index order.
using Palette = std::array<uint8_t, platform::kPaletteBytes>;

// The intro's palette as stored.
Palette StoredPalette();

}  // namespace assetgen
