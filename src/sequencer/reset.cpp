#include "sequencer/reset.h"

#include "assets/assets.h"
#include "music/music.h"
#include "screen/screen.h"

namespace sequencer {

void ResetModules() {
  screen::Reset();
  assets::Reset();
  music::Reset();
}

}  // namespace sequencer
