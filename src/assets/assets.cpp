#include "assets/assets.h"

#include <cstring>

#include "screen/screen.h"

namespace assets {

uint8_t BasePalette[768];
uint8_t LogoImage[kLogoSize.bytes()];
uint8_t EmblemImage[kEmblemSize.bytes()];
uint8_t BadgeImage[kBadgeSize.bytes()];
uint8_t BallImage[kBallSize.bytes()];
uint8_t BigBallImage[kBigBallSize.bytes()];
uint8_t FigureFrames[2 * kFigureSize.bytes()];
const uint8_t* BigFontSheet = nullptr;
const uint8_t* SmallFont = nullptr;

namespace {

// Row-major stored picture to its column-major working array.
void CopyPicture(std::size_t stored_offset, PictureSize size, uint8_t* working) {
  const uint8_t* stored = stored::kPictureBlock + stored_offset;
  for (int r = 1; r <= size.height; ++r) {
    for (int c = 1; c <= size.width; ++c) {
      working[(c - 1) * size.height + (r - 1)] = stored[(r - 1) * size.width + (c - 1)];
    }
  }
}

}  // namespace

void Reset() {
  std::memcpy(BasePalette, stored::kPalette, sizeof BasePalette);
  std::memset(LogoImage, 0, sizeof LogoImage);
  std::memset(EmblemImage, 0, sizeof EmblemImage);
  std::memset(BadgeImage, 0, sizeof BadgeImage);
  std::memset(BallImage, 0, sizeof BallImage);
  std::memset(BigBallImage, 0, sizeof BigBallImage);
  std::memset(FigureFrames, 0, sizeof FigureFrames);
  BigFontSheet = nullptr;
  SmallFont = nullptr;
}

void PrepareAssets() {
  for (uint8_t& component : BasePalette) component = static_cast<uint8_t>(component >> 2);
  screen::SetPalette(BasePalette);
  CopyPicture(kStoredLogo, kLogoSize, LogoImage);
  CopyPicture(kStoredEmblem, kEmblemSize, EmblemImage);
  CopyPicture(kStoredBadge, kBadgeSize, BadgeImage);
  CopyPicture(kStoredBall, kBallSize, BallImage);
  CopyPicture(kStoredBigBall, kBigBallSize, BigBallImage);
  CopyPicture(kStoredFigure, kFigureSize, FigureFrames);
  CopyPicture(kStoredFigure + kFigureSize.bytes(), kFigureSize, FigureFrames + kFigureSize.bytes());
  BigFontSheet = stored::kPictureBlock + kStoredBigFont;
  SmallFont = stored::kPictureBlock + kStoredSmallFont;
}

}  // namespace assets
