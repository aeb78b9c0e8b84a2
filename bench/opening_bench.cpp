// The opening's heaviest frame: the hen (mirrored, as in the tremble) and
// the straw tuft over the finished background, then the two page copies of
// the frame. Shown as a share of the 14.27 ms refresh budget.
#include <benchmark/benchmark.h>

#include "assets/blitters.h"
#include "screen/screen.h"
#include "support/harness.h"
#include "refresh_budget.h"

namespace {

void BM_OpeningHenFrame(benchmark::State& state) {
  harness::FreshScreen();
  screen::SetActivePage(1);
  assets::DrawLogo(35, 99);
  assets::DrawNest(114, 73);
  screen::CopyPage(1, 2);
  int frame = 1;
  MeasureAgainstRefresh(state, [&] {
    assets::DrawHen(frame, 123, 58, assets::Facing::kMirrored);
    assets::DrawTuft(132, 92);
    screen::CopyPage(1, 0);
    screen::CopyPage(2, 1);
    frame = 3 - frame;
    benchmark::ClobberMemory();
  });
}
BENCHMARK(BM_OpeningHenFrame);

// The swing's frame for comparison: the logo alone has more pixels than hen
// and tuft together.
void BM_OpeningLogoFrame(benchmark::State& state) {
  harness::FreshScreen();
  screen::SetActivePage(1);
  MeasureAgainstRefresh(state, [&] {
    assets::DrawLogo(35, 99);
    screen::CopyPage(1, 0);
    screen::CopyPage(2, 1);
    benchmark::ClobberMemory();
  });
}
BENCHMARK(BM_OpeningLogoFrame);

}  // namespace
