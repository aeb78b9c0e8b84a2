#pragma once
// How a fired key check leaves a scene: KeyCheck throws, RunScene catches at
// the scene's edge and reports it, so nothing else of the scene runs.
#include "screen/screen.h"

namespace sequencer {

struct KeyFired {};

inline void KeyCheck() {
  if (screen::KeyHit()) throw KeyFired{};
}

template <typename Body>
bool RunScene(Body&& body) {
  try {
    body();
  } catch (const KeyFired&) {
    return true;
  }
  return false;
}

// The common frame form: the frame drawn on page 1 is shown and page 1 is
// the clean background again.
inline void PresentAndRestore() {
  screen::WaitRetrace();
  screen::CopyPage(1, 0);
  screen::CopyPage(2, 1);
}

// A picture drawn on page 1 becomes part of the background.
inline void Stamp() { screen::CopyPage(1, 2); }

}  // namespace sequencer
