/*
 * Fills the palette and picture arrays from the stored data. Reset restores the unconverted
 * palette, zeroes the pictures and clears the font pointers; PrepareAssets then converts the
 * palette, hands it to the screen and turns each picture into column order. The letter sheet and
 * small font are not copied, only pointed at.
 */
#include "assets/assets.h"

#include <cstring>

#include "screen/screen.h"

namespace assets {

uint8_t BasePalette[768];
uint8_t LogoImage[kLogoSize.bytes()];
uint8_t NestImage[kNestSize.bytes()];
uint8_t TuftImage[kTuftSize.bytes()];
uint8_t EggImage[kEggSize.bytes()];
uint8_t FriedEggImage[kFriedEggSize.bytes()];
uint8_t HenFrames[kHenFrameCount * kHenSize.bytes()];
const uint8_t* BigFontSheet = nullptr;
const uint8_t* SmallFont = nullptr;

namespace {

// Row-major stored picture to its column-major working array.
void CopyPicture(std::size_t stored_offset, PictureSize size, uint8_t* working) {
  const uint8_t* stored = stored::kPictureBlock + stored_offset;
  for (int r = 1; r <= size.height; ++r) {
    for (int c = 1; c <= size.width; ++c) {
      // With width 10 and height 4, the pixel at r = 2, c = 3 is read from byte 12 and written to
      // byte 9.
      working[(c - 1) * size.height + (r - 1)] = stored[(r - 1) * size.width + (c - 1)];
    }
  }
}

}  // namespace

void Reset() {
  std::memcpy(BasePalette, stored::kPalette, sizeof BasePalette);
  std::memset(LogoImage, 0, sizeof LogoImage);
  std::memset(NestImage, 0, sizeof NestImage);
  std::memset(TuftImage, 0, sizeof TuftImage);
  std::memset(EggImage, 0, sizeof EggImage);
  std::memset(FriedEggImage, 0, sizeof FriedEggImage);
  std::memset(HenFrames, 0, sizeof HenFrames);
  BigFontSheet = nullptr;
  SmallFont = nullptr;
}

void PrepareAssets() {
  // Works in place, so run it once per Reset: 255 becomes 63, but a second pass would give 15.
  for (uint8_t& component : BasePalette) component = static_cast<uint8_t>(component >> 2);
  screen::SetPalette(BasePalette);
  CopyPicture(kStoredLogo, kLogoSize, LogoImage);
  CopyPicture(kStoredNest, kNestSize, NestImage);
  CopyPicture(kStoredTuft, kTuftSize, TuftImage);
  CopyPicture(kStoredEgg, kEggSize, EggImage);
  CopyPicture(kStoredFriedEgg, kFriedEggSize, FriedEggImage);
  CopyPicture(kStoredHen, kHenSize, HenFrames);
  CopyPicture(kStoredHen + kHenSize.bytes(), kHenSize, HenFrames + kHenSize.bytes());
  BigFontSheet = stored::kPictureBlock + kStoredBigFont;
  SmallFont = stored::kPictureBlock + kStoredSmallFont;
}

}  // namespace assets
