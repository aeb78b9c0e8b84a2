/*
 * Sets up and releases the pages, and draws bars and lines, copies pages and moves whole palettes.
 * Bar and Line write to the active page through PutPixel, so InitPages must have filled the page
 * pointers before anything draws or copies.
 */
#include "screen/screen.h"

#include <cstdlib>
#include <cstring>

namespace screen {

void InitPages(uint8_t count) {
  State& state = show::g_show.screen;
  platform::SetGraphicsMode();
  for (int i = 1; i <= count; ++i) {
    uint8_t* page = platform::AllocatePage();
    if (page == nullptr) {
      platform::Fail(203, "not enough memory for the page buffers (run-time error 203)");
    }
    std::memset(page, 0, kPageBytes);
    state.pages[i] = page;
    // Kept in step with the loop, so page_count never includes a page that was not allocated.
    state.page_count = static_cast<uint8_t>(i);
  }
  state.pages[0] = platform::Screen();
  state.page_count = count;
  state.active = 0;
}

void DonePages() {
  State& state = show::g_show.screen;
  platform::SetTextMode();
  // Starts at 1 because page 0 is the platform's screen, not an allocated page.
  for (int i = 1; i <= state.page_count; ++i) {
    platform::ReleasePage(state.pages[i]);
    state.pages[i] = nullptr;
  }
}

void Bar(int x1, int y1, int x2, int y2) {
  // Column by column, as the original fill ran; corners are never swapped.
  for (int x = x1; x <= x2; ++x) {
    for (int y = y1; y <= y2; ++y) PutPixel(x, y, CurrentColor());
  }
}

// From (0, 0) to (5, 2): count 6, d -1, straight_inc 4, diagonal_inc -6. Line then runs d through
// -1, 3, -3, 1, -5, -1 and plots rows 0, 0, 1, 1, 2, 2. Equal ends give a count of 1, a single
// point.
LineSteps PlanLine(int x1, int y1, int x2, int y2) {
  const int dx = std::abs(x2 - x1);
  const int dy = std::abs(y2 - y1);
  // Zeroed so that the straight move along the minor axis stays 0; each branch sets only its major
  // one.
  LineSteps s{};
  s.step_x = x1 > x2 ? -1 : 1;
  s.step_y = y1 > y2 ? -1 : 1;
  if (dx >= dy) {  // x-major, also for a pure diagonal
    s.count = dx + 1;
    s.d = 2 * dy - dx;
    s.straight_inc = 2 * dy;
    s.diagonal_inc = 2 * (dy - dx);
    s.straight_x = s.step_x;
  } else {
    s.count = dy + 1;
    s.d = 2 * dx - dy;
    s.straight_inc = 2 * dx;
    s.diagonal_inc = 2 * (dx - dy);
    s.straight_y = s.step_y;
  }
  return s;
}

void Line(int x1, int y1, int x2, int y2) {
  LineSteps s = PlanLine(x1, y1, x2, y2);
  int x = x1;
  int y = y1;
  const uint8_t color = CurrentColor();
  for (int i = 0; i < s.count; ++i) {
    PutPixel(x, y, color);
    if (s.d < 0) {
      s.d += s.straight_inc;
      x += s.straight_x;
      y += s.straight_y;
    } else {
      s.d += s.diagonal_inc;
      x += s.step_x;
      y += s.step_y;
    }
  }
}

void CopyPage(int source, int destination) {
  // memcpy must not be given overlapping buffers.
  if (source == destination) return;
  std::memcpy(Page(destination), Page(source), kPageBytes);
}

void SetPalette(const Palette palette) {
  for (int i = 0; i < 256; ++i) {
    SetRGB(static_cast<uint8_t>(i), palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]);
  }
}

void GetPalette(Palette palette) {
  for (int i = 0; i < 256; ++i) {
    GetRGB(static_cast<uint8_t>(i), palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]);
  }
}

// Needs pages 1 and 2 allocated, and leaves page 1 active with colour 0. The screen is overwritten
// last, after the refresh wait.
void ClearAll() {
  SetActivePage(1);
  SetColor(0);
  Bar(0, 0, kLastX, kLastY);
  CopyPage(1, 2);
  WaitRetrace();
  CopyPage(1, 0);
}

}  // namespace screen
