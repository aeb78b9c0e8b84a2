// The end scroller's frame against the refresh budget, and a whole run of
// the timeline on the virtual clock against the show's own running time.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>

#include "platform/headless/headless.h"
#include "screen/screen.h"
#include "sequencer/end_scroller.h"
#include "sequencer/sequencer.h"
#include "show/context.h"
#include "support/harness.h"
#include "refresh_budget.h"

namespace {

// Back to the first credits line once the scroller has run its course, so
// that every measured frame is one the scene really shows.
void KeepScrolling() {
  if (show::g_show.intro.CreditRow == 150) {
    show::g_show.intro.CreditLine = 1;
    show::g_show.intro.CreditRow = 0;
  }
}

// A frame as the scene runs it, without the refresh wait: scroll, text row,
// restore, levels, bars, hen and tuft, and the copy to the screen.
void BM_EndScrollerFrame(benchmark::State& state) {
  harness::FreshScreen();
  sequencer::SetUpEndScroller();
  MeasureAgainstRefresh(state, [&] {
    sequencer::ComposeEndScrollerFrame();
    screen::CopyPage(1, 0);
    KeepScrolling();
    benchmark::ClobberMemory();
  });
}
BENCHMARK(BM_EndScrollerFrame);

// The same with every bar at full height drawn on top: an upper bound for
// the loudest frame.
void BM_EndScrollerFrameAtFullLevels(benchmark::State& state) {
  harness::FreshScreen();
  sequencer::SetUpEndScroller();
  MeasureAgainstRefresh(state, [&] {
    sequencer::ComposeEndScrollerFrame();
    std::memset(show::g_show.intro.StatusCopy, 63, 4);
    sequencer::DrawLevelBarsAndHen();
    screen::CopyPage(1, 0);
    KeepScrolling();
    benchmark::ClobberMemory();
  });
}
BENCHMARK(BM_EndScrollerFrameAtFullLevels);

// The whole normal run with sound as vorka-capture makes it without
// pictures, as a share of the show's running time (its virtual time at exit).
void BM_WholeRun(benchmark::State& state) {
  const int console = ::dup(1);
  const int null = ::open("/dev/null", O_WRONLY);
  double show_seconds = 0;
  double spent = 0;
  for (auto _ : state) {
    ::dup2(null, 1);  // the intro's console lines would fill the report
    const auto start = std::chrono::steady_clock::now();
    platform::headless::Config config;
    config.seed = 1;
    const harness::Run run = harness::RunIntro(config);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    ::dup2(console, 1);
    spent += elapsed.count();
    show_seconds = static_cast<double>(platform::headless::Now()) / platform::headless::kUnitsPerSecond;
    if (run.exit_code != 0) state.SkipWithError("the run did not end with exit code 0");
  }
  ::close(null);
  ::close(console);
  state.counters["show_s"] = show_seconds;
  state.counters["pct_of_show"] = 100.0 * spent / static_cast<double>(state.iterations()) / show_seconds;
}
BENCHMARK(BM_WholeRun)->Unit(benchmark::kMillisecond);

}  // namespace
