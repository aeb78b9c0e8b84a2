// The browser backend: page 0 through the live palette on a canvas, the
// refresh boundaries on the page's clock, DOM keys. A wait whose time has
// not come yields to the browser (under ASYNCIFY) until the display frame at
// which it is due: the page runs every step due at a display frame in that
// frame's callback and then draws, so the browser wakes once a frame rather
// than once a refresh. The page's script (page.js) keeps the clock, the keys
// and the canvas.
#include <emscripten.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "platform/backend.h"
#include "platform/platform.h"
#include "platform/web/web.h"
#include "scaler/letterbox.h"
#include "scaler/scaler.h"

// ---- the page's side (page.js) ----

// The show clock in milliseconds as real time has moved it; NaN while the
// clock waits for its anchor (the first sound heard), frozen while paused.
EM_JS(double, vorka_page_clock_ms, (), { return VorkaPage.clockMs(); });
// Returns once the clock has reached `ms` (at once when that is due in the
// display frame being run, else at the display frame where it is due).
EM_JS(void, vorka_page_wait, (double ms), {
  Asyncify.handleSleep(function(wakeUp) { VorkaPage.waitUntil(ms, wakeUp); });
});
// What becomes of a boundary's picture, given when the next boundary is due:
// 0 it may be seen, 1 it is presented but the next one replaces it before
// any display frame, 2 it is skipped (the page was late).
EM_JS(int, vorka_page_fate, (double next_ms), { return VorkaPage.fate(next_ms); });
EM_JS(int, vorka_page_key, (), { return VorkaPage.keyLatched() ? 1 : 0; });
EM_JS(void, vorka_page_key_seen, (double picture), { VorkaPage.keySeen(picture); });
EM_JS(void, vorka_page_graphics, (int on), { VorkaPage.graphics(on !== 0); });
EM_JS(void, vorka_page_picture, (double n, const uint8_t* screen, const uint8_t* palette, int skipped, int changed), {
  VorkaPage.picture(n, screen, palette, skipped, changed !== 0);
});
EM_JS(double, vorka_page_seed, (), { return VorkaPage.seed(); });

namespace platform {

namespace {

// A picture the canvas has yet to show: the state of page 0 and the palette
// at the boundary that took it (the intro draws on after the boundary, so
// the canvas must not read page 0 itself).
struct Snapshot {
  uint8_t screen[kPageBytes];
  uint8_t palette[kPaletteBytes];
  bool valid;
};

struct WebDisplay {
  show_clock::ShowClock clock;
  int64_t pictures = 0;  // boundaries passed in graphics mode, seen or not
  int64_t skipped = 0;   // of those, the ones that passed before the page got to them
  bool key_reported = false;
  Snapshot taken{};      // the newest picture
  bool fresh = false;    // taken since the canvas last drew
};

WebDisplay g_display;

// The canvas side: the window's scaler into a buffer the page puts on it.
struct Canvas {
  scaler::SharpScaler scaler;
  std::vector<uint32_t> rgba;
  uint32_t colours[256];
  scaler::ShownPicture shown;  // what the buffer holds
  scaler::Span changed[kHeight];
};

Canvas g_canvas;

constexpr double kMsPerUnit = 1.0 / static_cast<double>(web::kUnitsPerMs);

double Ms(int64_t units) { return static_cast<double>(units) * kMsPerUnit; }

// The runtime's memcmp goes byte by byte; a picture is compared a word at a time.
bool Same(const uint8_t* a, const uint8_t* b, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) return false;
  }
  for (; i < n; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// The picture of the boundary at `units`. The canvas draws only the newest
// picture of a display frame, so one that the next boundary replaces before
// then is not kept; one whose display frame passed while the page was late
// is not even presented: it is counted as skipped, and its number is not
// reused.
void AtBoundary(int64_t units) {
  if (!Display().graphics) return;
  ++g_display.pictures;
  const int fate = vorka_page_fate(Ms(units + web::kUnitsPerRefresh));
  if (fate == 2) {
    ++g_display.skipped;
    return;
  }
  const DisplayState& d = Display();
  Snapshot& s = g_display.taken;
  bool changed = false;
  if (fate == 0) {
    changed = !s.valid || !Same(s.screen, d.screen, kPageBytes) || !Same(s.palette, d.palette, kPaletteBytes);
    if (changed) {
      std::memcpy(s.screen, d.screen, kPageBytes);
      std::memcpy(s.palette, d.palette, kPaletteBytes);
      s.valid = true;
      g_display.fresh = true;
    }
  }
  vorka_page_picture(static_cast<double>(g_display.pictures), d.screen, d.palette,
                     static_cast<int>(g_display.skipped), changed ? 1 : 0);
}

// Where the show clock stops: the sound is fed, the page's clock is waited
// for, and a boundary is a picture.
void AtStop(int64_t units, bool boundary) {
  web::PumpAudio();
  vorka_page_wait(Ms(units));
  if (boundary) AtBoundary(units);
}

}  // namespace

namespace web {

int64_t ShowTime() { return g_display.clock.Now(); }

int64_t RealTime() {
  const double ms = vorka_page_clock_ms();
  if (std::isnan(ms)) return g_display.clock.Now();
  return static_cast<int64_t>(ms * static_cast<double>(kUnitsPerMs));
}

void ResetDisplay() {
  g_display.clock.Reset();
  g_display.pictures = 0;
  g_display.skipped = 0;
  g_display.key_reported = false;
  g_display.taken.valid = false;
  g_display.fresh = false;
  g_canvas.shown.Forget();
  Display().graphics = false;
}

}  // namespace web

namespace backend {

std::string_view ProgramName() { return "vorka"; }

void Trace(std::string_view) {}
void Trace(std::string_view, std::string_view) {}

void CloseDisplay() { SetTextMode(); }

}  // namespace backend

void SetGraphicsMode() {
  DisplayState& d = Display();
  std::memset(d.screen, 0, sizeof d.screen);
  std::memset(d.palette, 0, sizeof d.palette);
  d.graphics = true;
  g_display.taken.valid = false;
  vorka_page_graphics(1);
}

void SetTextMode() {
  if (!Display().graphics) return;
  Display().graphics = false;
  g_display.taken.valid = false;  // the canvas goes black and stays so
  vorka_page_graphics(0);
}

uint8_t* AllocatePage() { return new (std::nothrow) uint8_t[kPageBytes]; }

void ReleasePage(uint8_t* page) { delete[] page; }

void WaitRetrace() { g_display.clock.WaitRetrace(AtStop); }

void Delay(int ms) { g_display.clock.Delay(ms, AtStop); }

bool KeyHit() {
  const bool hit = vorka_page_key() != 0;
  if (hit && !g_display.key_reported) {
    g_display.key_reported = true;
    vorka_page_key_seen(static_cast<double>(g_display.pictures));
  }
  return hit;
}

void SeedRandom() {
  // ?seed=N fixes it, as the capture tool's --seed does.
  const double seed = vorka_page_seed();
  if (seed >= 0) {
    SeedRandomWith(static_cast<uint32_t>(seed));
  } else {
    SeedRandomWith(static_cast<uint32_t>(std::chrono::system_clock::now().time_since_epoch().count()));
  }
}

}  // namespace platform

// ---- called by the page at each display frame ----

namespace {

// Where the page finds the picture: the buffer and the rows written.
struct DrawResult {
  uint32_t* pixels;
  int32_t first_row;
  int32_t last_row;
};

DrawResult g_result;
scaler::Rect g_box;

}  // namespace

extern "C" {

// Where the picture goes in a stage of width x height device pixels: the
// window's own letterbox (x, y, width, height), never smaller than 4x3.
EMSCRIPTEN_KEEPALIVE scaler::Rect* vorka_letterbox(int width, int height) {
  g_box = scaler::Letterbox(std::max(width, 4), std::max(height, 3));
  return &g_box;
}

// Brings the canvas buffer (width x height, RGBA) up to the newest picture;
// null when nothing changed since the last call.
EMSCRIPTEN_KEEPALIVE DrawResult* vorka_draw(int width, int height) {
  using namespace platform;
  Canvas& c = g_canvas;
  const bool resized = c.scaler.width() != width || c.scaler.height() != height ||
                       c.rgba.size() != static_cast<size_t>(width) * static_cast<size_t>(height);
  if (resized) {
    c.scaler.Plan(width, height);
    c.rgba.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0xFF000000u);
  }
  const Snapshot& s = g_display.taken;
  if (!s.valid || (!g_display.fresh && !resized)) return nullptr;
  g_display.fresh = false;
  for (int i = 0; i < 256; ++i) {
    const uint8_t* e = s.palette + 3 * i;
    // The canvas takes bytes R, G, B, A: little-endian words 0xAABBGGRR.
    c.colours[i] = 0xFF000000u | (uint32_t{SixToEight(e[2])} << 16) | (uint32_t{SixToEight(e[1])} << 8) |
                   uint32_t{SixToEight(e[0])};
  }
  // As in the window: only the pixels that look different are drawn again.
  if (resized) c.shown.Forget();
  c.shown.Next(s.screen, c.colours, c.changed);
  const auto [first, last] = c.scaler.Scale(s.screen, c.colours, c.changed, c.rgba.data(), width);
  g_result = DrawResult{c.rgba.data(), first, last};
  return &g_result;
}

}  // extern "C"
