#include "show/context.h"

#include <memory>

namespace show {

// Zero like every static object, then constructed at start-up; written
// "g_show{}" it would be stored whole, 23 kB, in the program.
Context g_show;

void StartFresh() {
  for (int i = 1; i <= g_show.screen.page_count; ++i) {
    if (g_show.screen.pages[i] != nullptr) platform::ReleasePage(g_show.screen.pages[i]);
  }
  std::destroy_at(&g_show);
  std::construct_at(&g_show);
  g_show.screen.pages[0] = platform::Screen();
}

}  // namespace show
