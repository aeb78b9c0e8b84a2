#pragma once
// How a fired key check leaves a scene: KeyCheck throws, RunScene catches at
// the scene's edge and reports it, so nothing else of the scene runs.
#include "screen/frame.h"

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

}  // namespace sequencer
