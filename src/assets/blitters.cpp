#include "assets/blitters.h"

#include "assets/assets.h"
#include "screen/screen.h"

namespace assets {

namespace {

enum class Keep { kRows, kRowsAbove, kClip, kRowsAndColumns };

// Column by column from the left, each column from the top, as the stored
// working arrays are laid out; a later picture wins where two overlap.
template <Keep keep>
void Blit(const uint8_t* image, PictureSize size, uint8_t key, int x, int y) {
  for (int i = 1; i <= size.width; ++i) {
    const uint8_t* column = image + (i - 1) * size.height;
    const int tx = x + i - 1;
    if constexpr (keep == Keep::kRowsAndColumns) {
      if (tx < 0 || tx > screen::kLastX) continue;
    }
    for (int j = 1; j <= size.height; ++j) {
      const uint8_t v = column[j - 1];
      if (v == key) continue;
      const int ty = y + j - 1;
      if constexpr (keep == Keep::kClip) {
        screen::PutPixelClip(tx, ty, v);
      } else {
        if (ty < 0) continue;
        if constexpr (keep != Keep::kRowsAbove) {
          if (ty > screen::kLastY) continue;
        }
        screen::PutPixel(tx, ty, v);
      }
    }
  }
}

}  // namespace

void DrawLogo(int x, int y) { Blit<Keep::kRows>(LogoImage, kLogoSize, kLogoKey, x, y); }

void DrawNest(int x, int y) { Blit<Keep::kRowsAbove>(NestImage, kNestSize, kNestKey, x, y); }

void DrawEgg(int x, int y) { Blit<Keep::kClip>(EggImage, kEggSize, kEggKey, x, y); }

void DrawFriedEgg(int x, int y) { Blit<Keep::kClip>(FriedEggImage, kFriedEggSize, kFriedEggKey, x, y); }

void DrawTuft(int x, int y) { Blit<Keep::kRowsAndColumns>(TuftImage, kTuftSize, kTuftKey, x, y); }

void DrawHen(int frame, int x, int y, Facing facing) {
  const uint8_t* image = HenFrames + (frame - 1) * kHenSize.bytes();
  if (facing == Facing::kAsDrawn) {
    Blit<Keep::kRows>(image, kHenSize, kHenKey, x, y);
    return;
  }
  // Mirrored: source column i lands at x + 65 - i, so the frame covers
  // columns x + 5 to x + 64 and is written from its right edge leftwards.
  for (int i = 1; i <= kHenSize.width; ++i) {
    const uint8_t* column = image + (i - 1) * kHenSize.height;
    const int tx = x + 65 - i;
    for (int j = 1; j <= kHenSize.height; ++j) {
      const uint8_t v = column[j - 1];
      const int ty = y + j - 1;
      if (v == kHenKey || ty < 0 || ty > screen::kLastY) continue;
      screen::PutPixel(tx, ty, v);
    }
  }
}

void PutPixelIfBlack(int x, int y, uint8_t color) {
  if (x < 0 || x > screen::kLastX || y < 0 || y > screen::kLastY) return;
  if (screen::GetPixel(x, y) == 0) screen::PutPixel(x, y, color);
}

}  // namespace assets
