// The costs every frame pays: page copies, lines, and the conversion of page
// 0 through the palette into the window's texture. Each figure is also shown
// as a share of the 14.27 ms refresh budget.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "platform/backend.h"
#include "scaler/scaler.h"
#include "screen/screen.h"
#include "support/harness.h"
#include "refresh_budget.h"

namespace {

void BM_CopyPage(benchmark::State& state) {
  harness::FreshScreen();
  MeasureAgainstRefresh(state, [&] {
    screen::CopyPage(2, 1);
    benchmark::ClobberMemory();
  });
}
BENCHMARK(BM_CopyPage);

void BM_LineAcrossTheScreen(benchmark::State& state) {
  harness::FreshScreen();
  screen::SetActivePage(1);
  screen::SetColor(9);
  MeasureAgainstRefresh(state, [&] {
    screen::Line(0, 0, 319, 199);
    benchmark::ClobberMemory();
  });
}
BENCHMARK(BM_LineAcrossTheScreen);

void BM_PaletteConversion(benchmark::State& state) {
  harness::FreshScreen();
  std::vector<uint32_t> texture(64000);
  uint32_t colours[256];
  MeasureAgainstRefresh(state, [&] {
    platform::PaletteToArgb(platform::LivePalette(), colours);
    platform::ScreenToArgb(screen::Page(0), colours, texture.data());
    benchmark::DoNotOptimize(texture.data());
  });
}
BENCHMARK(BM_PaletteConversion);

// The common frame form without its drawing: two page copies and the
// conversion the window does when it presents.
void BM_CommonFrame(benchmark::State& state) {
  harness::FreshScreen();
  std::vector<uint32_t> texture(64000);
  uint32_t colours[256];
  MeasureAgainstRefresh(state, [&] {
    screen::CopyPage(1, 0);
    screen::CopyPage(2, 1);
    platform::PaletteToArgb(platform::LivePalette(), colours);
    platform::ScreenToArgb(screen::Page(0), colours, texture.data());
    benchmark::DoNotOptimize(texture.data());
  });
}
BENCHMARK(BM_CommonFrame);

// The window's picture when every row changed: 640x480 (an 800x600 desktop)
// and 1440x1080 (fullscreen on 1920x1080).
void BM_WindowPicture(benchmark::State& state) {
  harness::FreshScreen();
  scaler::SharpScaler scaler;
  scaler.Plan(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  std::vector<uint32_t> out(static_cast<size_t>(state.range(0) * state.range(1)));
  uint32_t colours[256];
  platform::PaletteToArgb(platform::LivePalette(), colours);
  bool changed[200];
  std::fill(changed, changed + 200, true);
  MeasureAgainstRefresh(state, [&] {
    scaler.Scale(screen::Page(0), colours, changed, out.data(), static_cast<int>(state.range(0)));
    benchmark::DoNotOptimize(out.data());
  });
}
BENCHMARK(BM_WindowPicture)->Args({640, 480})->Args({1440, 1080});

}  // namespace
