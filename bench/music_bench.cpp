// Rendering the whole song (44 order positions at tempo 125) with the module
// player, as a share of the time it takes to play.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "assets/assets.h"
#include "platform/mod_player.h"

namespace {

constexpr int kTicksInSong = 44 * 64 * 4;  // every row at speed 4
constexpr double kSongSeconds = kTicksInSong * 0.02;

void BM_RenderWholeSong(benchmark::State& state) {
  const std::string path = "/tmp/vorka-bench-" + std::to_string(::getpid()) + ".mod";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(assets::MusicModule, 1, assets::kMusicModuleBytes, f);
  std::fclose(f);
  int16_t buffer[2 * platform::ModPlayer::kMaxTickFrames];
  double seconds = 0;
  for (auto _ : state) {
    platform::ModPlayer player;
    player.Load(path.c_str(), assets::MusicRestartPosition());
    player.Start(true);
    const auto start = std::chrono::steady_clock::now();
    for (int tick = 0; tick < kTicksInSong; ++tick) benchmark::DoNotOptimize(player.RenderTick(buffer));
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  std::remove(path.c_str());
  state.counters["pct_of_playing_time"] = 100.0 * seconds / static_cast<double>(state.iterations()) / kSongSeconds;
}
BENCHMARK(BM_RenderWholeSong)->Unit(benchmark::kMillisecond);

}  // namespace
