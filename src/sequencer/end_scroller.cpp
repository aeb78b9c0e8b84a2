// The end scroller: the logo and the nest between two triple lines, the
// music's level bars and the dancing hen over them, and the credits rising
// through the lower half, one glyph row per frame.
#include "sequencer/end_scroller.h"

#include <cmath>
#include <string_view>

#include "assets/assets.h"
#include "assets/blitters.h"
#include "assets/text.h"
#include "effects/scrolls.h"
#include "music/music.h"
#include "screen/palette_fx.h"
#include "screen/round.h"
#include "screen/screen.h"
#include "sequencer/key_check.h"
#include "sequencer/sequencer.h"
#include "show/context.h"

namespace sequencer {

namespace {

constexpr int kBarColorBase = 55;
// A line's 16 glyph rows, then one frame with nothing printed.
constexpr int kGapRow = 17;
// After the last line the frames go on until the lower half is empty.
constexpr int kLastRow = 150;

std::string_view CreditText(int line) {
  return {reinterpret_cast<const char*>(assets::CreditsLine(line)), assets::kCreditWidth};
}

// Three lines across the screen in colours 6, 5 and 4, from `row` on in
// direction `step` (each line drawn in that order).
void TripleLine(int row, int step) {
  for (int k = 0; k < 3; ++k) {
    screen::SetColor(static_cast<uint8_t>(6 - k));
    screen::Line(0, row + step * k, screen::kLastX, row + step * k);
  }
}


}  // namespace

void SetUpEndScroller() {
  using namespace screen;
  ClearAll();
  show::g_show.intro.CreditLine = 1;
  show::g_show.intro.CreditRow = 0;

  SetActivePage(2);
  assets::DrawLogo(35, 60);
  TripleLine(53, +1);
  assets::DrawNest(114, 34);
  TripleLine(98, -1);

  // Green through yellow to red, two bar rows per entry.
  for (int i = 55; i <= 62; ++i) {
    SetRGB(static_cast<uint8_t>(i), static_cast<uint8_t>(screen::Round((i - 55) * 7.875)), 63, 0);
    SetRGB(static_cast<uint8_t>(i + 8), 63, static_cast<uint8_t>(screen::Round((62 - i) * 7.875)), 0);
  }
}

void DrawLevelBarsAndHen() {
  using namespace screen;
  const uint8_t* level = show::g_show.intro.StatusCopy;
  // Channel 1 outermost, mirrored on the right; level 0 or 1 still shows row 50.
  for (int n = 1; n <= 4; ++n) {
    const int v = level[n - 1] / 2;
    for (int k = 50; k >= 50 - v; --k) {
      SetColor(static_cast<uint8_t>(kBarColorBase + (50 - k) / 2));
      Line(10 * n + 20, k, 10 * n + 25, k);
      Line(294 - 10 * n, k, 299 - 10 * n, k);
    }
  }
  // The hen jumps with channel 2 and flaps on channel 3's odd levels.
  assets::DrawHen(level[2] % 2 + 1, 122, 26 - level[1] / 4, assets::Facing::kAsDrawn);
  assets::DrawTuft(132, 53);
}

void ComposeEndScrollerFrame() {
  using namespace screen;
  effects::ScrollLowerHalf();
  ++show::g_show.intro.CreditRow;
  if (show::g_show.intro.CreditRow < kGapRow) {
    // Glyph row CreditRow lands on page row 199.
    SetActivePage(2);
    assets::DrawSmallText(25, 200 - show::g_show.intro.CreditRow, CreditText(show::g_show.intro.CreditLine), 18, 0,
                          show::g_show.intro.CreditRow);
    SetActivePage(1);
  }
  CopyPage(2, 1);
  music::ReadMusicStatus(show::g_show.intro.StatusCopy);
  SetActivePage(1);
  DrawLevelBarsAndHen();
  if (show::g_show.intro.CreditRow == kGapRow && show::g_show.intro.CreditLine < assets::kCreditLines) {
    ++show::g_show.intro.CreditLine;
    show::g_show.intro.CreditRow = 0;
  }
}

bool EndScroller() {
  return RunScene([] {
    SetUpEndScroller();
    // Restore-first frames: page 1 is rebuilt from page 2 before the overlays.
    do {
      ComposeEndScrollerFrame();
      screen::WaitRetrace();
      screen::CopyPage(1, 0);
      KeyCheck();
    } while (show::g_show.intro.CreditRow != kLastRow);
    screen::FadeToBlack();
  });
}

}  // namespace sequencer
