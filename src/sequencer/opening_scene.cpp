// Not built yet: shows nothing and reports no key.
#include "sequencer/sequencer.h"

namespace sequencer {

bool OpeningScene() { return false; }

}  // namespace sequencer
