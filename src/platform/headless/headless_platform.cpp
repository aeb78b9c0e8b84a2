// The headless backend: the same intro on a virtual clock. Every wait moves
// the clock; every refresh boundary the clock reaches in graphics mode is a
// picture of page 0 through the live palette as they stand at that moment.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform/backend.h"
#include "platform/headless/headless.h"
#include "platform/headless/virtual_card.h"
#include "platform/platform.h"

namespace platform {

namespace {

struct HeadlessState {
  headless::Config config;
  show_clock::ShowClock clock;  // virtual time
  int64_t pictures = 0;       // pictures taken so far
  int allocations = 0;        // page allocations asked for
  bool key_reported = false;  // the trace names only the first true KeyHit
};

HeadlessState g_headless;

void TakePicture() {
  ++g_headless.pictures;
  if (g_headless.config.on_picture) {
    g_headless.config.on_picture(g_headless.pictures, Display().screen, Display().palette);
  }
}

// Where the clock stops: the card runs up to there, and a refresh boundary
// in graphics mode is a picture.
void AtStop(int64_t units, bool boundary) {
  headless::virtual_card::RunUntil(units);
  if (boundary && Display().graphics) TakePicture();
}

}  // namespace

namespace headless {

void Configure(Config config) {
  g_headless = HeadlessState{};
  g_headless.config = std::move(config);
  Display().graphics = false;
  std::memset(Display().screen, 0, sizeof Display().screen);
  std::memset(Display().palette, 0, sizeof Display().palette);
  virtual_card::Reset(!g_headless.config.no_sound, g_headless.config.on_audio);
}

void FinishAudio() { virtual_card::RunUntil(g_headless.clock.Now()); }

int64_t Now() { return g_headless.clock.Now(); }

int64_t PicturesTaken() { return g_headless.pictures; }

}  // namespace headless

namespace backend {

std::string_view ProgramName() { return "vorka-capture"; }

void Trace(std::string_view event, std::string_view detail) {
  if (g_headless.config.on_event) g_headless.config.on_event(event, detail);
  if (!g_headless.config.on_trace) return;
  char head[64];
  std::snprintf(head, sizeof head, "%lld %.3f ", static_cast<long long>(g_headless.pictures),
                static_cast<double>(g_headless.clock.Now()) / static_cast<double>(headless::kUnitsPerMs));
  std::string line = head + std::string(event);
  if (detail.data() != nullptr) (line += ' ') += detail;
  g_headless.config.on_trace(line);
}

void Trace(std::string_view event) { Trace(event, std::string_view()); }

void CloseDisplay() { SetTextMode(); }

}  // namespace backend

void SetGraphicsMode() {
  DisplayState& d = Display();
  std::memset(d.screen, 0, sizeof d.screen);
  std::memset(d.palette, 0, sizeof d.palette);  // the mode's default palette here is black
  d.graphics = true;
  backend::Trace("mode graphics");
}

void SetTextMode() {
  if (!Display().graphics) return;
  Display().graphics = false;
  backend::Trace("mode text");
}

uint8_t* AllocatePage() {
  ++g_headless.allocations;
  if (g_headless.config.fail_page_allocation == g_headless.allocations) return nullptr;
  return new (std::nothrow) uint8_t[kPageBytes];
}

void ReleasePage(uint8_t* page) { delete[] page; }

void WaitRetrace() {
  CheckSignal();
  g_headless.clock.WaitRetrace(AtStop);
}

void Delay(int ms) {
  CheckSignal();
  g_headless.clock.Delay(ms, AtStop);
}

bool KeyHit() {
  CheckSignal();
  const bool hit = g_headless.config.key_at >= 0 && g_headless.pictures >= g_headless.config.key_at;
  if (hit && !g_headless.key_reported) {
    g_headless.key_reported = true;
    backend::Trace("key");
  }
  return hit;
}

void SeedRandom() {
  if (g_headless.config.seed) {
    SeedRandomWith(*g_headless.config.seed);
  } else {
    SeedRandomWith(static_cast<uint32_t>(
        std::chrono::system_clock::now().time_since_epoch().count()));
  }
}

}  // namespace platform
