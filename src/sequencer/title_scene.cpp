// The title: the opening picture recolours towards pale tones, the star
// field runs over it with the five title words, then three lines of big
// letters stand while the floor is rolled, unseen, into the background page.
#include <cstdlib>
#include <cstring>

#include "assets/assets.h"
#include "assets/text.h"
#include "effects/floor.h"
#include "effects/starfield.h"
#include "platform/platform.h"
#include "screen/palette_fx.h"
#include "screen/screen.h"
#include "sequencer/key_check.h"
#include "sequencer/sequencer.h"

namespace sequencer {

namespace {

// Strongly coloured entries drift to a pale grey with a faint magenta cast;
// nearly grey ones keep their colour. Targets may lie above 63: the display
// keeps the low 6 bits, so such a colour wraps to nearly black on its way.
void ComputeMorphTarget() {
  std::memcpy(g_state.MorphTarget, assets::BasePalette, 768);
  for (int i = 0; i < 256; ++i) {
    const int r = assets::BasePalette[3 * i];
    const int g = assets::BasePalette[3 * i + 1];
    const int b = assets::BasePalette[3 * i + 2];
    if (std::abs(r - g) > 10 || std::abs(g - b) > 10) {
      const int v = (r + b) / 2 + 12;
      const int q = (64 - v) / 20;  // truncates towards zero, also below zero
      g_state.MorphTarget[3 * i] = static_cast<uint8_t>(v);
      g_state.MorphTarget[3 * i + 1] = static_cast<uint8_t>(v - q);
      g_state.MorphTarget[3 * i + 2] = static_cast<uint8_t>(v);
    }
  }
}

// One unit per component towards its target.
void MorphStep() {
  for (int k = 0; k < 768; ++k) {
    if (assets::BasePalette[k] < g_state.MorphTarget[k]) ++assets::BasePalette[k];
    else if (assets::BasePalette[k] > g_state.MorphTarget[k]) --assets::BasePalette[k];
  }
}

}  // namespace

bool TitleAndFloorScene() {
  return RunScene([] {
    using namespace screen;
    std::memcpy(g_state.PreMorphPalette, assets::BasePalette, 768);
    platform::Delay(1000);

    ComputeMorphTarget();
    for (int s = 0; s <= 60; ++s) {
      MorphStep();
      for (int w = 1; w <= 4; ++w) WaitRetrace();
      SetPalette(assets::BasePalette);
      KeyCheck();
    }

    // Composed over the opening picture still held in page 2; a key ends
    // it early, and the check after the floor pre-roll then fires.
    effects::TitleStarfield();

    // What the display holds: the low 6 bits of the morphed palette.
    GetPalette(g_state.WorkPalette);
    FadeToBlack();
    ClearAll();

    assets::DrawBigText(50, 50, "PREPARE FOR", 0);
    assets::DrawBigText(50, 80, "UNFORGETABLE", 0);
    assets::DrawBigText(50, 110, "  EXPERIENCE", 0);
    WaitRetrace();
    SetPalette(g_state.WorkPalette);
    CopyPage(1, 0);

    // The grid scene's starting background, rolled from the black page
    // with the floor's program-start phase and base.
    for (int i = 1; i <= 200; ++i) effects::ScrollingFloorStep();

    KeyCheck();
  });
}

}  // namespace sequencer
