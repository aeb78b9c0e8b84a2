// The mirror pattern replaces the big-letter text unseen, the text fades,
// the pattern appears under the ramp palette, and for 401 frames of two
// retraces each the picture rolls up one full screen and back down like a
// curtain while its colours flow up the palette. Then all fades to black.
#include <cstdint>

#include "effects/scrolls.h"
#include "screen/mirror_pattern.h"
#include "screen/palette_fx.h"
#include "screen/screen.h"
#include "sequencer/key_check.h"
#include "sequencer/sequencer.h"
#include "show/context.h"

namespace sequencer {

bool PatternAndCurtainScene() {
  return RunScene([] {
    using namespace screen;
    // Drawn over the text on page 1 while the screen still shows it.
    SetActivePage(1);
    DrawMirrorPattern();
    FadeToBlack();
    WaitRetrace();
    CopyPage(1, 0);

    SetActivePage(0);
    BuildRampPalette();
    SavePalette();
    show::g_show.palette_cycle.CyclePos = 0;

    // p: rows by which the shown picture is rolled up. The direction is
    // left as it stands (0 at program start), so the roll starts upwards.
    show::g_show.intro.SceneY = 0;
    int16_t p = 0;
    do {
      effects::ScrollViewUp(p);
      effects::ScrollViewDown(200 - p);
      if (show::g_show.intro.CurtainDir == 1) --p;
      if (show::g_show.intro.CurtainDir == 0) ++p;
      WaitRetrace();
      if (p == 200) show::g_show.intro.CurtainDir = 1;
      if (p == 0) show::g_show.intro.CurtainDir = 0;
      ++show::g_show.intro.SceneY;
      CyclePalette();
      WaitRetrace();
      KeyCheck();
    } while (show::g_show.intro.SceneY <= 400);

    FadeToBlack();
  });
}

}  // namespace sequencer
