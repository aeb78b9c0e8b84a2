// The size build's start-up unpacking of its stored data (palette, pictures,
// fonts, credits, cube points and module) into the arrays the intro reads.
// Elsewhere the data is stored as it is, and there is nothing to time.
#include <benchmark/benchmark.h>

#include "assets/stored_data.h"
#include "refresh_budget.h"

#ifdef VORKA_SIZE_BUILD
namespace {

void BM_UnpackStoredData(benchmark::State& state) {
  MeasureAgainstRefresh(state, [] {
    assets::stored::UnpackStoredData();
    benchmark::DoNotOptimize(assets::stored::kMusicModule[0]);
  });
}
BENCHMARK(BM_UnpackStoredData)->Unit(benchmark::kMillisecond);

}  // namespace
#endif
