/*
 * Transposes the stored pictures into the arrays the blitters read and loads the palette; those
 * arrays hold only zeros until PrepareAssets has run, so it must come before the first picture is
 * drawn.
 */
#include "assets/assets.h"

#include "screen/screen.h"
#include "show/context.h"

namespace assets {

uint8_t LogoImage[kLogoSize.bytes()];
uint8_t NestImage[kNestSize.bytes()];
uint8_t TuftImage[kTuftSize.bytes()];
uint8_t EggImage[kEggSize.bytes()];
uint8_t FriedEggImage[kFriedEggSize.bytes()];
uint8_t HenFrames[kHenFrameCount * kHenSize.bytes()];

namespace {

// Row-major stored picture to its column-major working array.
void CopyPicture(std::size_t stored_offset, PictureSize size, uint8_t* working) {
  const uint8_t* stored = stored::kPictureBlock + stored_offset;
  for (int r = 1; r <= size.height; ++r) {
    for (int c = 1; c <= size.width; ++c) {
      // With width 3 and height 2, the pixel at r = 2, c = 1 goes from stored byte 3 to working
      // byte 1.
      working[(c - 1) * size.height + (r - 1)] = stored[(r - 1) * size.width + (c - 1)];
    }
  }
}

}  // namespace

void PrepareAssets() {
  screen::Palette& palette = show::g_show.BasePalette;
  // Dropping the two low bits maps 0..255 to 0..63.
  for (int k = 0; k < screen::kPaletteBytes; ++k) palette[k] = static_cast<uint8_t>(stored::kPalette[k] >> 2);
  screen::SetPalette(palette);
  CopyPicture(kStoredLogo, kLogoSize, LogoImage);
  CopyPicture(kStoredNest, kNestSize, NestImage);
  CopyPicture(kStoredTuft, kTuftSize, TuftImage);
  CopyPicture(kStoredEgg, kEggSize, EggImage);
  CopyPicture(kStoredFriedEgg, kFriedEggSize, FriedEggImage);
  CopyPicture(kStoredHen, kHenSize, HenFrames);
  // Frame 2 directly follows frame 1 in both blocks; a further frame would need its own call.
  CopyPicture(kStoredHen + kHenSize.bytes(), kHenSize, HenFrames + kHenSize.bytes());
}

}  // namespace assets
