/*
 * Calls each module's own reset in turn; the sequencer's g_state is not among them, as ResetAll
 * clears that first.
 */
#include "sequencer/reset.h"

#include "assets/assets.h"
#include "effects/floor.h"
#include "effects/sine_dots.h"
#include "music/music.h"
#include "screen/palette_fx.h"
#include "screen/screen.h"

namespace sequencer {

void ResetModules() {
  screen::Reset();
  screen::ResetPaletteEffects();
  assets::Reset();
  music::Reset();
  effects::ResetFloor();
  effects::ResetSineDots();
}

}  // namespace sequencer
