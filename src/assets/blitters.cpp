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
      if (tx < 0 || tx > 319) continue;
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
          if (ty > 199) continue;
        }
        screen::PutPixel(tx, ty, v);
      }
    }
  }
}

}  // namespace

void DrawLogo(int x, int y) { Blit<Keep::kRows>(LogoImage, kLogoSize, 15, x, y); }

void DrawEmblem(int x, int y) { Blit<Keep::kRowsAbove>(EmblemImage, kEmblemSize, 103, x, y); }

void DrawBall(int x, int y) { Blit<Keep::kClip>(BallImage, kBallSize, 103, x, y); }

void DrawBigBall(int x, int y) { Blit<Keep::kClip>(BigBallImage, kBigBallSize, 103, x, y); }

void DrawBadge(int x, int y) { Blit<Keep::kRowsAndColumns>(BadgeImage, kBadgeSize, 15, x, y); }

void DrawFigure(int frame, int x, int y, int mirror) {
  const uint8_t* image = FigureFrames + (frame - 1) * kFigureSize.bytes();
  if (mirror == 1) {
    Blit<Keep::kRows>(image, kFigureSize, 15, x, y);
    return;
  }
  // Mirrored: source column i lands at x + 65 - i, so the frame covers
  // columns x + 5 to x + 64 and is written from its right edge leftwards.
  for (int i = 1; i <= kFigureSize.width; ++i) {
    const uint8_t* column = image + (i - 1) * kFigureSize.height;
    const int tx = x + 65 - i;
    for (int j = 1; j <= kFigureSize.height; ++j) {
      const uint8_t v = column[j - 1];
      const int ty = y + j - 1;
      if (v == 15 || ty < 0 || ty > 199) continue;
      screen::PutPixel(tx, ty, v);
    }
  }
}

void PutPixelIfBlack(int x, int y, uint8_t color) {
  if (x < 0 || x > 319 || y < 0 || y > 199) return;
  if (screen::GetPixel(x, y) == 0) screen::PutPixel(x, y, color);
}

}  // namespace assets
