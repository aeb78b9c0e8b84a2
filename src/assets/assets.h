#pragma once
// The intro's stored assets and their working forms. The stored data is
// generated at build time from the sources under assets/ (stored_data.h);
// PrepareAssets converts the palette and fills the column-major picture
// arrays the blitters read.
#include <cstddef>
#include <cstdint>

#include "assets/stored_data.h"

namespace assets {

struct PictureSize {
  int width;
  int height;
  constexpr int bytes() const { return width * height; }
};

constexpr PictureSize kLogoSize{251, 33};
constexpr PictureSize kNestSize{77, 41};
constexpr PictureSize kTuftSize{45, 21};
constexpr PictureSize kEggSize{16, 19};
constexpr PictureSize kFriedEggSize{29, 26};
constexpr PictureSize kHenSize{60, 53};
constexpr PictureSize kBigFontSize{442, 19};
constexpr int kBigFontCell = 17;
constexpr int kSmallFontBytes = 4096;
constexpr int kCreditLines = 52;
constexpr int kCreditWidth = 30;
constexpr int kCubePoints = 44;
constexpr std::size_t kMusicModuleBytes = 19894;

// The stored palette with 8-bit components until PrepareAssets converts it
// to 6 bits in place; the palette morph later changes it in place too.
extern uint8_t BasePalette[768];

// Working arrays: element (c, r), both from 1, is byte (c - 1) * H + (r - 1).
extern uint8_t LogoImage[kLogoSize.bytes()];
extern uint8_t NestImage[kNestSize.bytes()];
extern uint8_t TuftImage[kTuftSize.bytes()];
extern uint8_t EggImage[kEggSize.bytes()];
extern uint8_t FriedEggImage[kFriedEggSize.bytes()];
extern uint8_t HenFrames[2 * kHenSize.bytes()];  // frame f starts at (f - 1) * 3180

// Used in place: the letter sheet (row-major, 442 x 19) and the 8x16 font.
extern const uint8_t* BigFontSheet;
extern const uint8_t* SmallFont;

// Line n (1..52) of the credits: 30 code-page-437 characters.
inline const uint8_t* CreditsLine(int n) { return stored::kCreditsText[n - 1] + 1; }

// Point k (1..44) as x, y, z.
inline const float* CubeEdgePoint(int k) { return stored::kCubeEdgePoints[k - 1]; }

inline constexpr const uint8_t* MusicModule = stored::kMusicModule;
// The order position the song continues at after its last: the module's
// restart byte, after its 20-byte title, 31 sample headers, the song length.
inline int MusicRestartPosition() { return MusicModule[951]; }

// Offsets of each stored picture in the stored picture block.
constexpr std::size_t kStoredLogo = 0;
constexpr std::size_t kStoredNest = kStoredLogo + kLogoSize.bytes();
constexpr std::size_t kStoredTuft = kStoredNest + kNestSize.bytes();
constexpr std::size_t kStoredEgg = kStoredTuft + kTuftSize.bytes();
constexpr std::size_t kStoredFriedEgg = kStoredEgg + kEggSize.bytes();
constexpr std::size_t kStoredHen = kStoredFriedEgg + kFriedEggSize.bytes();
constexpr std::size_t kStoredBigFont = kStoredHen + 2 * kHenSize.bytes();
constexpr std::size_t kStoredSmallFont = kStoredBigFont + kBigFontSize.bytes();
static_assert(kStoredSmallFont + kSmallFontBytes == stored::kPictureBlockBytes);

// Program-start state: the palette unconverted, working arrays zero.
void Reset();
void PrepareAssets();

}  // namespace assets
