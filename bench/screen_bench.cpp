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
#include <random>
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
  for (int i = 0; i < 256; ++i) {
    const uint8_t* e = palette + 3 * i;
    colours[static_cast<size_t>(i)] = uint32_t{platform::SixToEight(e[0])} << 16 |
                                      uint32_t{platform::SixToEight(e[1])} << 8 | platform::SixToEight(e[2]);
  }
  return colours;
}

// One picture from each part of the show: pictures 500, 1500, ..., 7500 of
// the seed-1 run (the opening twice, the star field, the curtain, the globe,
// the sine dots, the ring, the end scroller).
const std::vector<Picture>& ShowPictures() {
  static const std::vector<Picture> pictures = [] {
    std::vector<Picture> kept;
    platform::headless::Config config;
    config.seed = 1;
    config.no_sound = true;
    config.on_picture = [&](int64_t number, const uint8_t* screen, const uint8_t* palette) {
      if (number % 1000 == 500) kept.push_back({{screen, screen + 64000}, WindowColours(palette)});
    };
    const int console = ::dup(1);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);  // the intro's console lines would fill the report
    harness::RunIntro(config);
    ::dup2(console, 1);
    ::close(null);
    ::close(console);
    return kept;
  }();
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

// Times `scale(out, picture)` and, in the same loop, a memcpy into and a
// memset of the same output bytes. The benchmark's time is the scaling's.
template <typename Scale>
void MeasureBesideMemory(benchmark::State& state, const std::vector<Picture>& pictures, Scale&& scale) {
  const auto pixels = static_cast<size_t>(state.range(0) * state.range(1));
  std::vector<uint32_t> out(pixels), from(pixels, 0x00406080u);
  using Clock = std::chrono::steady_clock;
  std::chrono::duration<double> scaled{}, copied{}, set{};
  size_t i = 0;
  for (auto _ : state) {
    const Picture& p = pictures[i++ % pictures.size()];
    const auto t0 = Clock::now();
    scale(out.data(), p);
    benchmark::ClobberMemory();
    const auto t1 = Clock::now();
    std::memcpy(out.data(), from.data(), 4 * pixels);
    benchmark::ClobberMemory();
    const auto t2 = Clock::now();
    std::memset(out.data(), static_cast<int>(i & 0xFF), 4 * pixels);
    benchmark::ClobberMemory();
    const auto t3 = Clock::now();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    scaled += t1 - t0;
    copied += t2 - t1;
    set += t3 - t2;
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
void ScaleEveryRow(benchmark::State& state, const std::vector<Picture>& pictures, Scaler& scaler) {
  const int width = static_cast<int>(state.range(0));
  bool changed[200];
  std::fill(changed, changed + 200, true);
  MeasureBesideMemory(state, pictures, [&](uint32_t* out, const Picture& p) {
    scaler.Scale(p.screen.data(), p.colours.data(), changed, out, width);
  });
}

void BM_WindowPicture(benchmark::State& state) {
  scaler::SharpScaler s;
  s.Plan(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  ScaleEveryRow(state, ShowPictures(), s);
}
BENCHMARK(BM_WindowPicture)->Apply(WindowSizes);

void BM_WindowPictureOfNoise(benchmark::State& state) {
  scaler::SharpScaler s;
  s.Plan(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  ScaleEveryRow(state, NoisePictures(), s);
}
BENCHMARK(BM_WindowPictureOfNoise)->Apply(WindowSizes);

// The portable loops (what a build without SSE2 runs), and the scaler as it
// was before its rewrite (frozen in the tests), for comparison.
void BM_WindowPicturePortable(benchmark::State& state) {
  scaler::SharpScaler s;
  s.Plan(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
         scaler::SharpScaler::Kernels::kPortable);
  ScaleEveryRow(state, ShowPictures(), s);
}
BENCHMARK(BM_WindowPicturePortable)->Apply(WindowSizes);

void BM_WindowPictureFrozen(benchmark::State& state) {
  reference::ReferenceScaler s;
  s.Plan(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  ScaleEveryRow(state, ShowPictures(), s);
}
BENCHMARK(BM_WindowPictureFrozen)->Apply(WindowSizes);

// The common frame without its drawing, as the window runs it: two page
// copies, then the present at 640x480: find the changed rows, keep a copy of
// screen and palette, map the 256 colours and scale. The palette changes
// every frame here (as in fades and colour cycling), so every row is scaled.
void BM_CommonFrame(benchmark::State& state) {
  harness::FreshScreen();
  const Picture& opening = ShowPictures().front();
  std::memcpy(screen::Page(1), opening.screen.data(), 64000);
  std::memcpy(screen::Page(2), opening.screen.data(), 64000);
  uint8_t palette[768];
  std::memcpy(palette, platform::LivePalette(), 768);
  scaler::SharpScaler s;
  s.Plan(640, 480);
  std::vector<uint32_t> window(640 * 480);
  uint8_t shown_screen[64000] = {};
  uint8_t shown_palette[768] = {};
  uint32_t colours[256];
  MeasureAgainstRefresh(state, [&] {
    screen::CopyPage(1, 0);
    screen::CopyPage(2, 1);
    palette[0] ^= 1;
    const uint8_t* now = screen::Page(0);
    const bool all = std::memcmp(shown_palette, palette, 768) != 0;
    bool changed[200];
    for (int y = 0; y < 200; ++y) changed[y] = all || std::memcmp(shown_screen + 320 * y, now + 320 * y, 320) != 0;
    std::memcpy(shown_screen, now, 64000);
    std::memcpy(shown_palette, palette, 768);
    for (int i = 0; i < 256; ++i) {
      const uint8_t* e = palette + 3 * i;
      colours[i] = uint32_t{platform::SixToEight(e[0])} << 16 | uint32_t{platform::SixToEight(e[1])} << 8 |
                   platform::SixToEight(e[2]);
    }
    s.Scale(now, colours, changed, window.data(), 640);
    benchmark::DoNotOptimize(window.data());
  });
}
BENCHMARK(BM_CommonFrame);

}  // namespace
