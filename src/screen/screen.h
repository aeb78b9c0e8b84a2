#pragma once
// The display pages, the drawing primitives, palette access, the refresh wait
// and the key poll. Page 0 is the screen; pages 1..N are off-screen buffers.
#include <cstdint>

#include "platform/platform.h"
#include "screen/palette.h"
#include "show/context.h"

namespace screen {

using platform::kHeight;
using platform::kLastX;
using platform::kLastY;
using platform::kPageBytes;
using platform::kWidth;

// The pages, the active page and the colour are the show's drawing state
// (show::Context::screen).
void InitPages(uint8_t count);
void DonePages();

inline uint8_t* Page(int index) { return show::g_show.screen.pages[index]; }
inline uint8_t* ActivePage() { return show::g_show.screen.pages[show::g_show.screen.active]; }
inline void SetActivePage(uint8_t page) { show::g_show.screen.active = page; }
inline uint8_t ActivePageIndex() { return show::g_show.screen.active; }
inline void SetColor(uint8_t color) { show::g_show.screen.color = color; }
inline uint8_t CurrentColor() { return show::g_show.screen.color; }

// No bounds test, as on the real card, except that an offset outside the
// page is dropped: nothing is ever written outside a page's 64000 bytes.
inline void PutPixel(int x, int y, uint8_t color) {
  const int offset = x + kWidth * y;
  if (static_cast<unsigned>(offset) < static_cast<unsigned>(kPageBytes)) ActivePage()[offset] = color;
}

inline void PutPixelClip(int x, int y, uint8_t color) {
  if (x >= 0 && x < kWidth && y >= 0 && y < kHeight) ActivePage()[x + kWidth * y] = color;
}

inline uint8_t GetPixel(int x, int y) {
  const int offset = x + kWidth * y;
  if (static_cast<unsigned>(offset) >= static_cast<unsigned>(kPageBytes)) return 0;
  return ActivePage()[offset];
}

void Bar(int x1, int y1, int x2, int y2);

// The decision-variable stepping of a line from (x1, y1) towards (x2, y2):
// `count` points, starting at the first end; at each point, while d < 0 the
// straight move is taken and d grows by `straight_inc`, otherwise the
// diagonal move and `diagonal_inc` (a zero d steps diagonally).
struct LineSteps {
  int count;
  int d;
  int straight_inc, diagonal_inc;
  int straight_x, straight_y;  // the move along the major axis only
  int step_x, step_y;          // +1 or -1 towards the second end
};
LineSteps PlanLine(int x1, int y1, int x2, int y2);
void Line(int x1, int y1, int x2, int y2);
void CopyPage(int source, int destination);

inline void WaitRetrace() { platform::WaitRetrace(); }
inline bool KeyHit() { return platform::KeyHit(); }

inline void SetRGB(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
  platform::SetPaletteEntry(index, red, green, blue);
}
inline void GetRGB(uint8_t index, uint8_t& red, uint8_t& green, uint8_t& blue) {
  platform::GetPaletteEntry(index, red, green, blue);
}
void SetPalette(const Palette palette);
void GetPalette(Palette palette);

void ClearAll();

}  // namespace screen
