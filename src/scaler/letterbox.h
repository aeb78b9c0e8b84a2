#pragma once
// Where the 4:3 picture goes in a surface of another shape: the largest 4:3
// rectangle that fits, centred, with black bars beside or above and below.
// The window and the video export place the scaler's target the same way.
#include <cstdint>

namespace scaler {

struct Rect {
  int x, y, width, height;
};

inline Rect Letterbox(int width, int height) {
  Rect r{0, 0, width, height};
  if (int64_t{width} * 3 > int64_t{height} * 4) {
    r.width = height * 4 / 3;
  } else {
    r.height = width * 3 / 4;
  }
  r.x = (width - r.width) / 2;
  r.y = (height - r.height) / 2;
  return r;
}

}  // namespace scaler
