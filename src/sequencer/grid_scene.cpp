// Not built yet: shows nothing and reports no key.
#include "sequencer/sequencer.h"

namespace sequencer {

bool GridScene() { return false; }

}  // namespace sequencer
