// The title: the opening picture recolours towards pale tones, the star
// field runs over it with the five title words, then three lines of big
// letters stand while the floor is rolled, unseen, into the background page.
#include <cstdlib>
#include <cstring>

#include "assets/text.h"
#include "effects/floor.h"
#include "effects/starfield.h"
#include "platform/platform.h"
#include "screen/palette_fx.h"
#include "screen/screen.h"
#include "sequencer/key_check.h"
#include "sequencer/sequencer.h"
#include "show/context.h"

namespace sequencer {

namespace {

// Strongly coloured entries drift to a pale grey with a faint magenta cast;
// nearly grey ones keep their colour. Targets may lie above 63: the display
// keeps the low 6 bits, so such a colour wraps to nearly black on its way.
void ComputeMorphTarget() {
  const screen::Palette& base = show::g_show.BasePalette;
  screen::Palette& target = show::g_show.intro.MorphTarget;
  std::memcpy(target, base, sizeof target);
  for (int i = 0; i < 256; ++i) {
    const int r = base[3 * i];
    const int g = base[3 * i + 1];
    const int b = base[3 * i + 2];
    if (std::abs(r - g) > 10 || std::abs(g - b) > 10) {
      const int v = (r + b) / 2 + 12;
      const int q = (64 - v) / 20;  // truncates towards zero, also below zero
      target[3 * i] = static_cast<uint8_t>(v);
      target[3 * i + 1] = static_cast<uint8_t>(v - q);
      target[3 * i + 2] = static_cast<uint8_t>(v);
    }
  }
}

// One unit per component towards its target.
void MorphStep() {
  screen::Palette& base = show::g_show.BasePalette;
  const screen::Palette& target = show::g_show.intro.MorphTarget;
  for (int k = 0; k < screen::kPaletteBytes; ++k) {
    if (base[k] < target[k]) ++base[k];
    else if (base[k] > target[k]) --base[k];
  }
}

}  // namespace

bool TitleAndFloorScene() {
  return RunScene([] {
    using namespace screen;
    std::memcpy(show::g_show.intro.PreMorphPalette, show::g_show.BasePalette, sizeof(screen::Palette));
    platform::Delay(1000);

    ComputeMorphTarget();
    for (int s = 0; s <= 60; ++s) {
      MorphStep();
      for (int w = 1; w <= 4; ++w) WaitRetrace();
      SetPalette(show::g_show.BasePalette);
      KeyCheck();
    }

    // Composed over the opening picture still held in page 2; a key ends
    // it early, and the check after the floor pre-roll then fires.
    effects::TitleStarfield();

    // What the display holds: the low 6 bits of the morphed palette.
    GetPalette(show::g_show.intro.WorkPalette);
    FadeToBlack();
    ClearAll();

    assets::DrawBigText(50, 50, "PREPARE FOR", 0);
    assets::DrawBigText(50, 80, "UNFORGETABLE", 0);
    assets::DrawBigText(50, 110, "  EXPERIENCE", 0);
    WaitRetrace();
    SetPalette(show::g_show.intro.WorkPalette);
    CopyPage(1, 0);

    // The grid scene's starting background, rolled from the black page
    // with the floor's program-start phase and base.
    for (int i = 1; i <= 200; ++i) effects::ScrollingFloorStep();

    KeyCheck();
  });
}

}  // namespace sequencer
