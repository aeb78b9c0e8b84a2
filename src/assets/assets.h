#pragma once
// The intro's stored assets and their working forms. The stored data and
// its geometry (sizes, keys, offsets) are generated at build time from
// assets/manifest.txt and the sources it names (stored_data.h);
// PrepareAssets puts the palette into the show (6-bit, as BasePalette) and
// fills the column-major picture arrays the blitters read.
#include <cstddef>
#include <cstdint>

#include "assets/stored_data.h"

namespace assets {

// Working arrays, the same for every show: element (c, r), both from 1, is byte (c - 1) * H + (r - 1).
extern uint8_t LogoImage[kLogoSize.bytes()];
extern uint8_t NestImage[kNestSize.bytes()];
extern uint8_t TuftImage[kTuftSize.bytes()];
extern uint8_t EggImage[kEggSize.bytes()];
extern uint8_t FriedEggImage[kFriedEggSize.bytes()];
extern uint8_t HenFrames[kHenFrameCount * kHenSize.bytes()];  // frame f from (f - 1) * kHenSize.bytes()

// Used in place: the letter sheet (row-major, 442 x 19) and the 8x16 font.
inline const uint8_t* const BigFontSheet = stored::kPictureBlock + kStoredBigFont;
inline const uint8_t* const SmallFont = stored::kPictureBlock + kStoredSmallFont;

// Line n (1..52) of the credits: 30 code-page-437 characters.
inline const uint8_t* CreditsLine(int n) { return stored::kCreditsText[n - 1] + 1; }

// Point k (1..44) as x, y, z.
inline const float* CubeEdgePoint(int k) { return stored::kCubeEdgePoints[k - 1]; }

inline constexpr const uint8_t* MusicModule = stored::kMusicModule;
// The order position the song continues at after its last: the module's
// restart byte, after its 20-byte title, 31 sample headers, the song length.
inline int MusicRestartPosition() { return MusicModule[951]; }

static_assert(kStoredSmallFont + kSmallFontBytes == kPictureBlockBytes);

void PrepareAssets();

}  // namespace assets
