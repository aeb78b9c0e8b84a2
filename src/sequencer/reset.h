#pragma once

namespace sequencer {

// Puts every module's state back to program start; defined in reset.cpp,
// which lists them all.
void ResetModules();

}  // namespace sequencer
