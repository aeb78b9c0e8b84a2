// Not built yet: shows nothing and reports no key.
#include "sequencer/sequencer.h"

namespace sequencer {

bool TitleAndFloorScene() { return false; }

}  // namespace sequencer
