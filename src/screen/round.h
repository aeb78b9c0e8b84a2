#pragma once
// The one rounding rule of the intro: a real value becomes the nearest
// integer, an exact half the even neighbour (the default rounding mode).
#include <cmath>

namespace screen {

inline int Round(double v) { return static_cast<int>(std::nearbyint(v)); }

}  // namespace screen
