#pragma once
// The stored data, generated at build time by the asset tool from assets/.
#include <cstddef>
#include <cstdint>

namespace assets::stored {

// Seven pictures, the letter sheet and the font, row by row, one after
// another, no headers.
constexpr std::size_t kPictureBlockBytes = 8283 + 3157 + 945 + 304 + 754 + 6360 + 8398 + 4096;

extern const uint8_t kPalette[768];               // 8-bit components
extern const uint8_t kPictureBlock[kPictureBlockBytes];
extern const uint8_t kCreditsText[52][31];       // a length byte, then 30 characters
extern const float kCubeEdgePoints[44][3];
extern const uint8_t kMusicModule[19894];

}  // namespace assets::stored
