#pragma once
// The frame forms the scenes compose with. A scene whose frames differ on
// purpose (two retraces, restore first, drawing into page 0) spells its own
// form out where it stands.
#include "screen/screen.h"

namespace screen {

// The common form: the frame drawn on page 1 becomes visible at the next
// refresh, and page 1 is the clean background again.
inline void PresentAndRestore() {
  WaitRetrace();
  CopyPage(1, 0);
  CopyPage(2, 1);
}

// A picture drawn on page 1 becomes part of the background.
inline void Stamp() { CopyPage(1, 2); }

}  // namespace screen
