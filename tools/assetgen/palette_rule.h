#pragma once
#include <array>
#include <cstdint>

namespace assetgen {

// The 768 stored bytes of the intro's palette (8-bit components, index order).
std::array<uint8_t, 768> StoredPalette();

}  // namespace assetgen
