#pragma once
// Every benchmark shows its figure against one refresh period of the
// 70.086 Hz display, the time a frame has.
#include <benchmark/benchmark.h>

#include <chrono>

constexpr double kRefreshSeconds = 1.0 / 70.086;

// Runs the measured loop; reports the time of one unit of work (one
// iteration unless it does several frames) as a percentage of a refresh
// ("pct_of_refresh") and in milliseconds ("ms").
template <typename Body>
void MeasureAgainstRefresh(benchmark::State& state, Body&& body, int units_per_iteration = 1) {
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) body();
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  const double per_unit = elapsed.count() / static_cast<double>(state.iterations()) / units_per_iteration;
  state.counters["pct_of_refresh"] = 100.0 * per_unit / kRefreshSeconds;
  state.counters["ms"] = 1000.0 * per_unit;
}

template <typename Body>
void MeasureAgainstRefresh(benchmark::State& state, int units_per_iteration, Body&& body) {
  MeasureAgainstRefresh(state, body, units_per_iteration);
}
