// The costs every frame pays: page copies, lines, and the window's picture.
// Each figure is also shown as a share of the 14.27 ms refresh budget; the
// window picture also beside a memcpy and a memset of the same output bytes,
// timed in the same loop, so that "memory speed" is a ratio on this machine
// at this moment (x_memcpy, x_memset).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <utility>
#include <vector>

#include "platform/backend.h"
#include "platform/headless/headless.h"
#include "scaler/scaler.h"
#include "screen/screen.h"
#include "support/harness.h"
#include "support/reference_scaler.h"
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

// A picture as the window gets it: 320x200 indexes and the 256 colours in
// the window's 32-bit format (0x00RRGGBB, as SDL maps them on X11).
struct Picture {
  std::vector<uint8_t> screen;
  std::vector<uint32_t> colours;
};

std::vector<uint32_t> WindowColours(const uint8_t* palette) {
  std::vector<uint32_t> colours(256);
  platform::PaletteToXrgb(palette, colours.data());
  return colours;
}

// Runs the seed-1 show without sound on the virtual clock; the intro's
// console lines would fill the report.
void RunQuietly(platform::headless::Config config) {
  config.seed = 1;
  config.no_sound = true;
  const int console = ::dup(1);
  const int null = ::open("/dev/null", O_WRONLY);
  ::dup2(null, 1);
  harness::RunIntro(std::move(config));
  ::dup2(console, 1);
  ::close(null);
  ::close(console);
}

std::vector<Picture> PicturesOfTheShow(const std::function<bool(int64_t)>& keep) {
  std::vector<Picture> kept;
  platform::headless::Config config;
  config.on_picture = [&](int64_t number, const uint8_t* screen, const uint8_t* palette) {
    if (keep(number)) kept.push_back({{screen, screen + 64000}, WindowColours(palette)});
  };
  RunQuietly(std::move(config));
  return kept;
}

// One picture from each part of the show: pictures 500, 1500, ..., 7500 of
// the seed-1 run (the opening twice, the star field, the curtain, the globe,
// the sine dots, the ring, the end scroller).
const std::vector<Picture>& ShowPictures() {
  static const std::vector<Picture> pictures = PicturesOfTheShow([](int64_t n) { return n % 1000 == 500; });
  return pictures;
}

// The worst case: every pixel random, so no two neighbours are alike.
const std::vector<Picture>& NoisePictures() {
  static const std::vector<Picture> pictures = [] {
    std::mt19937 rng(16);
    std::vector<Picture> made(2);
    for (Picture& p : made) {
      p.screen.resize(64000);
      p.colours.resize(256);
      for (auto& v : p.screen) v = static_cast<uint8_t>(rng());
      for (auto& c : p.colours) c = rng() & 0x00FFFFFFu;
    }
    return made;
  }();
  return pictures;
}

// Leaves nothing of the picture in the caches: as for the window, where
// 14 ms pass between pictures and other programs run meanwhile.
void EvictCaches() {
  static std::vector<uint8_t> junk(64 << 20);
  static uint8_t round = 0;
  std::memset(junk.data(), ++round, junk.size());
  benchmark::ClobberMemory();
}

// Brings the picture into the caches, as far as they hold it.
void Warm(const std::vector<uint32_t>& pixels) {
  uint32_t sum = 0;
  for (size_t i = 0; i < pixels.size(); i += 16) sum += pixels[i];
  benchmark::DoNotOptimize(sum);
}

// Times `scale(out, picture)` and, in the same loop, a memcpy into and a
// memset of the same output bytes. The benchmark's time is the scaling's.
// Each of the three starts with the output in the caches (hot), or with
// the caches emptied (cold).
template <typename Scale>
void MeasureBesideMemory(benchmark::State& state, const std::vector<Picture>& pictures, bool cold, Scale&& scale) {
  const auto pixels = static_cast<size_t>(state.range(0) * state.range(1));
  std::vector<uint32_t> out(pixels), from(pixels, 0x00406080u);
  using Clock = std::chrono::steady_clock;
  std::chrono::duration<double> scaled{}, copied{}, set{};
  size_t i = 0;
  for (auto _ : state) {
    const Picture& p = pictures[i++ % pictures.size()];
    cold ? EvictCaches() : Warm(out);
    const auto t0 = Clock::now();
    scale(out.data(), p);
    benchmark::ClobberMemory();
    const auto t1 = Clock::now();
    cold ? EvictCaches() : Warm(out);
    const auto t2 = Clock::now();
    std::memcpy(out.data(), from.data(), 4 * pixels);
    benchmark::ClobberMemory();
    const auto t3 = Clock::now();
    cold ? EvictCaches() : Warm(out);
    const auto t4 = Clock::now();
    std::memset(out.data(), static_cast<int>(i & 0xFF), 4 * pixels);
    benchmark::ClobberMemory();
    const auto t5 = Clock::now();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    scaled += t1 - t0;
    copied += t3 - t2;
    set += t5 - t4;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ms"] = 1000.0 * scaled.count() / n;
  state.counters["pct_of_refresh"] = 100.0 * scaled.count() / n / kRefreshSeconds;
  state.counters["memcpy_ms"] = 1000.0 * copied.count() / n;
  state.counters["memset_ms"] = 1000.0 * set.count() / n;
  state.counters["x_memcpy"] = scaled.count() / copied.count();
  state.counters["x_memset"] = scaled.count() / set.count();
}

// The window's picture when every row changed (as after a palette change),
// at the sizes people watch at: 640x480 (an 800x600 desktop), 1280x960,
// 1440x1080 (fullscreen on 1920x1080), 1920x1440 and 2880x2160 (4K).
void WindowSizes(benchmark::internal::Benchmark* b) {
  for (const auto& [w, h] : {std::pair{640, 480}, {1280, 960}, {1440, 1080}, {1920, 1440}, {2880, 2160}}) {
    b->Args({w, h});
  }
  b->UseManualTime();
}

template <typename Scaler>
void ScaleEveryRow(benchmark::State& state, const std::vector<Picture>& pictures, Scaler& scaler, bool cold = false) {
  const int width = static_cast<int>(state.range(0));
  bool changed[200];
  std::fill(changed, changed + 200, true);
  MeasureBesideMemory(state, pictures, cold, [&](uint32_t* out, const Picture& p) {
    scaler.Scale(p.screen.data(), p.colours.data(), changed, out, width);
  });
}

scaler::SharpScaler Planned(const benchmark::State& state,
                            scaler::SharpScaler::Kernels kernels = scaler::SharpScaler::Kernels::kFastest) {
  scaler::SharpScaler s;
  s.Plan(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), kernels);
  return s;
}

void BM_WindowPicture(benchmark::State& state) {
  auto s = Planned(state);
  ScaleEveryRow(state, ShowPictures(), s);
}
BENCHMARK(BM_WindowPicture)->Apply(WindowSizes);

void BM_WindowPictureOfNoise(benchmark::State& state) {
  auto s = Planned(state);
  ScaleEveryRow(state, NoisePictures(), s);
}
BENCHMARK(BM_WindowPictureOfNoise)->Apply(WindowSizes);

// As the window sees it: nothing in the caches (see EvictCaches).
void BM_WindowPictureCold(benchmark::State& state) {
  auto s = Planned(state);
  ScaleEveryRow(state, ShowPictures(), s, true);
}
BENCHMARK(BM_WindowPictureCold)->Apply(WindowSizes)->Iterations(200);

// SSE2 alone (as on every x86-64), the portable loops (what a build without
// SSE2 runs), and the scaler as it was before its rewrite (frozen in the
// tests), for comparison.
void BM_WindowPictureSse2(benchmark::State& state) {
  auto s = Planned(state, scaler::SharpScaler::Kernels::kSse2);
  ScaleEveryRow(state, ShowPictures(), s);
}
BENCHMARK(BM_WindowPictureSse2)->Apply(WindowSizes);

void BM_WindowPicturePortable(benchmark::State& state) {
  auto s = Planned(state, scaler::SharpScaler::Kernels::kPortable);
  ScaleEveryRow(state, ShowPictures(), s);
}
BENCHMARK(BM_WindowPicturePortable)->Apply(WindowSizes);

void BM_WindowPictureFrozen(benchmark::State& state) {
  reference::ReferenceScaler s;
  s.Plan(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  ScaleEveryRow(state, ShowPictures(), s);
}
BENCHMARK(BM_WindowPictureFrozen)->Apply(WindowSizes);

void BM_WindowPictureFrozenCold(benchmark::State& state) {
  reference::ReferenceScaler s;
  s.Plan(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  ScaleEveryRow(state, ShowPictures(), s, true);
}
BENCHMARK(BM_WindowPictureFrozenCold)->Apply(WindowSizes)->Iterations(200);

// What the window does when it presents: find what looks different from
// the picture shown before, keep this one, and scale the changes (or all of
// it, for a window that needs a full picture).
struct WindowModel {
  explicit WindowModel(int width, int height) : window(static_cast<size_t>(width) * static_cast<size_t>(height)) {
    s.Plan(width, height);
  }
  void Present(const uint8_t* screen, const uint8_t* palette, bool all) {
    uint32_t colours[256];
    platform::PaletteToXrgb(palette, colours);
    if (all) shown.Forget();
    scaler::Span changed[200];
    shown.Next(screen, colours, changed);
    s.Scale(screen, colours, changed, window.data(), s.width());
    benchmark::ClobberMemory();
  }
  scaler::SharpScaler s;
  std::vector<uint32_t> window;
  scaler::ShownPicture shown;
};

// The common frame without its drawing, as the window runs it: two page
// copies, then the present at 640x480. The frame is drawn by copying in one
// of two pictures of the opening one refresh apart (hen and eggs move), so
// what changes is what changes in the show.
void BM_CommonFrame(benchmark::State& state) {
  static const std::vector<Picture> pair = PicturesOfTheShow([](int64_t n) { return n == 500 || n == 501; });
  harness::FreshScreen();
  WindowModel window(640, 480);
  window.Present(pair[0].screen.data(), platform::LivePalette(), true);
  size_t i = 0;
  MeasureAgainstRefresh(state, [&] {
    std::memcpy(screen::Page(1), pair[++i % 2].screen.data(), 64000);
    screen::CopyPage(1, 0);
    screen::CopyPage(2, 1);
    window.Present(screen::Page(0), platform::LivePalette(), false);
  });
}
BENCHMARK(BM_CommonFrame);

// The whole show's window work, without a window: the show runs on the
// virtual clock and each picture goes through the window's present into a
// picture of the given size (all of it for the first, as a new window does).
// Reported per picture and as a share of the show's running time; the show's
// own making of the pictures is left out.
void BM_WholeShowWindow(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  std::chrono::duration<double> spent{};
  int64_t pictures = 0;
  for (auto _ : state) {
    WindowModel window(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    platform::headless::Config config;
    config.on_picture = [&](int64_t number, const uint8_t* screen, const uint8_t* palette) {
      const auto t0 = Clock::now();
      window.Present(screen, palette, number == 1);
      spent += Clock::now() - t0;
      ++pictures;
    };
    RunQuietly(std::move(config));
  }
  const double show_seconds = static_cast<double>(platform::headless::Now()) / platform::headless::kUnitsPerSecond;
  const double n = static_cast<double>(state.iterations());
  state.counters["ms_per_picture"] = 1000.0 * spent.count() / static_cast<double>(pictures);
  state.counters["s_per_show"] = spent.count() / n;
  state.counters["pct_of_show"] = 100.0 * spent.count() / n / show_seconds;
}
BENCHMARK(BM_WholeShowWindow)
    ->Args({640, 480})
    ->Args({1440, 1080})
    ->Args({2880, 2160})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
