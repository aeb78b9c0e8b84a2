// The title scene's per-frame work against the 14.27 ms refresh budget: a
// star-field frame at its worst (all 200 stars near, 20 pixels each, a whole
// word drawn) and one step of the floor. Both should stay under 1 %.
#include <benchmark/benchmark.h>

#include <chrono>

#include "effects/floor.h"
#include "effects/starfield.h"
#include "screen/screen.h"
#include "show/context.h"
#include "support/harness.h"
#include "refresh_budget.h"

namespace {

// One frame as the star field draws it, without its refresh wait: the word,
// the stars, the copy to the screen and the restore of the work page.
void BM_StarfieldFrameAllStarsNear(benchmark::State& state) {
  harness::FreshScreen();
  effects::StartStarfield();
  MeasureAgainstRefresh(state, [] {
    // Every star one step from depth 5, spread over the screen, and word 1
    // at full size: the most pixels a frame can draw.
    for (int i = 0; i < effects::kStarCount; ++i) {
      show::g_show.starfield.stars[i] = {(i * 37) % 1600 - 800, (i * 53) % 1000 - 500, 10};
    }
    show::g_show.starfield.frame = 0;
    show::g_show.starfield.word = 1;
    show::g_show.starfield.level = 0;
    show::g_show.starfield.closing = false;
    effects::StepWords();
    effects::MoveStars();
    screen::CopyPage(1, 0);
    screen::CopyPage(2, 1);
    benchmark::ClobberMemory();
  });
}
BENCHMARK(BM_StarfieldFrameAllStarsNear);

void BM_ScrollingFloorStep(benchmark::State& state) {
  harness::FreshScreen();
  show::g_show.floor.FloorBase = 1;
  show::g_show.floor.FloorPhase = 1;
  MeasureAgainstRefresh(state, [] {
    effects::ScrollingFloorStep();
    benchmark::ClobberMemory();
  });
}
BENCHMARK(BM_ScrollingFloorStep);

}  // namespace
