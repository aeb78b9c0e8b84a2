// The curtain's frame (one page rolled into the screen in two pieces and
// one palette rotation), the sine dots' heaviest frame (1502 dots), and the
// unseen drawing of the mirror pattern. Each figure is also shown as a share
// of the 14.27 ms refresh budget.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "effects/scrolls.h"
#include "effects/sine_dots.h"
#include "screen/mirror_pattern.h"
#include "screen/palette_fx.h"
#include "screen/screen.h"
#include "show/context.h"
#include "support/harness.h"
#include "refresh_budget.h"

namespace {

void BM_CurtainFrame(benchmark::State& state) {
  harness::FreshScreen();
  screen::SetActivePage(1);
  screen::DrawMirrorPattern();
  screen::SetActivePage(0);
  screen::BuildRampPalette();
  screen::SavePalette();
  int p = 0;
  MeasureAgainstRefresh(state, 1, [&] {
    effects::ScrollViewUp(p);
    effects::ScrollViewDown(200 - p);
    screen::CyclePalette();
    p = (p + 1) % 201;
    benchmark::ClobberMemory();
  });
}
BENCHMARK(BM_CurtainFrame);

// Starting with dots 0..1501, every one of the 1500 frames moves all 1502;
// the refresh waits cost nothing on the virtual clock.
void BM_SineDotsFullSwarmFrame(benchmark::State& state) {
  harness::FreshScreen();
  for (int n = 0; n < 1100; ++n)
    show::g_show.sine_dots.SineTableA[n] = static_cast<uint8_t>(50 + std::nearbyint(49.0 * std::sin(2.0 * std::numbers::pi * n / 1100.0)));
  for (int n = 0; n < 1200; ++n)
    show::g_show.sine_dots.SineTableB[n] = static_cast<uint8_t>(50 + std::nearbyint(39.0 * std::sin(8.0 * std::numbers::pi * n / 1200.0)));
  MeasureAgainstRefresh(state, 1500, [&] {
    effects::SineDots(1501, 1500);
    benchmark::ClobberMemory();
  });
}
BENCHMARK(BM_SineDotsFullSwarmFrame)->Unit(benchmark::kMillisecond);

void BM_DrawMirrorPattern(benchmark::State& state) {
  harness::FreshScreen();
  screen::SetActivePage(1);
  MeasureAgainstRefresh(state, 1, [&] {
    screen::DrawMirrorPattern();
    benchmark::ClobberMemory();
  });
}
BENCHMARK(BM_DrawMirrorPattern)->Unit(benchmark::kMillisecond);

}  // namespace
