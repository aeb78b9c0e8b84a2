// The real backend: an SDL2 window showing page 0 through the live palette,
// refreshed on an absolute 70.086 Hz schedule, with the key latch and the
// millisecond waits. Waits sleep; they never spin a core.
#include <SDL.h>

#include <cerrno>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform/backend.h"
#include "platform/fixed_text.h"
#include "platform/platform.h"
#include "platform/program.h"
#include "platform/refresh_clock.h"
#include "platform/sdl/host.h"
#include "platform/sdl/quiet_stderr.h"
#include "platform/sdl/start.h"
#include "scaler/letterbox.h"
#include "scaler/scaler.h"

namespace platform {

#ifndef VORKA_SIZE_BUILD
namespace sdl {
// Generated from the 64 px icon: RGBA bytes, row by row.
extern const int kWindowIconSide;
extern const uint8_t kWindowIcon[];
}  // namespace sdl
#endif

namespace {

using sdl::NowNs;

struct Window {
  SDL_Window* window = nullptr;
  scaler::SharpScaler scaler;
  SDL_Surface* shadow = nullptr;  // only when the window's pixels are not 32-bit
  int surface_w = 0, surface_h = 0;
  bool fullscreen = false;
  bool closed = false;          // the viewer closed it
  bool close_reported = false;  // WindowClosed thrown once
  bool between_shows = false;   // kept open and black for the next show (--loop)
  scaler::ShownPicture shown;   // forgotten when exposed, resized or never shown
  uint8_t shown_palette[kPaletteBytes] = {};
};

// All zero at rest: it lies in zeroed memory and needs no start-up code.
constinit Window g_win;
bool g_key_latched = false;

RefreshClock g_clock{NowNs()};  // from the start of the process

// The schedule's time now: a stop since the last reading moves it.
int64_t ShowNow() {
  const int64_t now = NowNs();
  g_clock.Read(now);
  return g_clock.ShowTime(now);
}

// Sleeps until `show_ns` of the schedule, which a stop meanwhile moves.
void SleepUntil(int64_t show_ns) {
  for (;;) {
    if (ShowNow() >= show_ns) return;
    const int64_t target = g_clock.At(show_ns);
    g_clock.Sleeping(target);
    sdl::SleepUntil(target);  // checks for a signal; perhaps cut short by a continue: look again
  }
}

bool IsModifierAlone(SDL_Keycode key) {
  switch (key) {
    case SDLK_LSHIFT: case SDLK_RSHIFT: case SDLK_LCTRL: case SDLK_RCTRL:
    case SDLK_LALT: case SDLK_RALT: case SDLK_LGUI: case SDLK_RGUI:
    case SDLK_MODE: case SDLK_CAPSLOCK: case SDLK_NUMLOCKCLEAR: case SDLK_SCROLLLOCK:
      return true;
    default:
      return false;
  }
}

// SDL falls back to drivers that show nothing when there is no display;
// only a viewer who asked for one by SDL_VIDEODRIVER gets those.
bool HasRealDisplay() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr) return false;
  const bool invisible = std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
  return !invisible || std::getenv("SDL_VIDEODRIVER") != nullptr;
}

#ifndef VORKA_SIZE_BUILD
// The hen in her nest, for the taskbar and the window switcher.
void SetWindowIcon() {
  SDL_Surface* icon =
      SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(sdl::kWindowIcon), sdl::kWindowIconSide,
                                         sdl::kWindowIconSide, 32, 4 * sdl::kWindowIconSide, SDL_PIXELFORMAT_RGBA32);
  if (icon == nullptr) return;  // a window without its icon still shows the show
  SDL_SetWindowIcon(g_win.window, icon);
  SDL_FreeSurface(icon);
}
#endif

void ToggleFullscreen() {
  g_win.fullscreen = !g_win.fullscreen;
  SDL_SetWindowFullscreen(g_win.window, g_win.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  SDL_ShowCursor(g_win.fullscreen ? SDL_DISABLE : SDL_ENABLE);
  g_win.shown.Forget();
}

// Between a loop's shows there is no show to end: the loop asks afterwards.
bool BetweenShows() {
#ifndef VORKA_SIZE_BUILD
  return g_win.between_shows;
#else
  return false;  // the 64 kB program plays one show
#endif
}

// A black screen under the mode's default palette (all black).
void Blank(bool graphics) {
  DisplayState& d = Display();
  std::memset(d.screen, 0, sizeof d.screen);
  std::memset(d.palette, 0, sizeof d.palette);
  d.graphics = graphics;
}

void DestroyWindow() {
  if (g_win.shadow != nullptr) SDL_FreeSurface(g_win.shadow);
  g_win.shadow = nullptr;
  // A window another client destroyed is left to the end of the process:
  // tearing it down would wait for its unmapping, which never comes.
  if (!sdl::WindowGone()) {
    if (g_win.window != nullptr) SDL_DestroyWindow(g_win.window);
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    sdl::UnwatchWindow();
  }
  g_win.window = nullptr;
  g_win.surface_w = g_win.surface_h = 0;
  Display().graphics = false;
}

void PumpEvents() {
  if (g_win.window == nullptr) return;
  SDL_Event e;
  while (SDL_PollEvent(&e) != 0) {
    switch (e.type) {
      case SDL_QUIT:
        g_win.closed = true;
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) g_win.closed = true;
        g_win.shown.Forget();
        break;
      case SDL_KEYDOWN: {
        const SDL_Keycode key = e.key.keysym.sym;
        const bool alt_enter = (key == SDLK_RETURN || key == SDLK_KP_ENTER) && (e.key.keysym.mod & KMOD_ALT) != 0;
        if (alt_enter || key == SDLK_F11) {
          if (e.key.repeat == 0) ToggleFullscreen();
        } else if (!IsModifierAlone(key)) {
          g_key_latched = true;
        }
        break;
      }
      default:
        break;
    }
  }
  if (sdl::WindowGone()) g_win.closed = true;
  if (g_win.closed) DestroyWindow();  // within one refresh of the click, not after the show
}

// The 4:3 picture, letterboxed in the window: integer nearest-neighbour
// scaling first, then bilinear to the target, so pixels stay sharp and rows
// even (SharpScaler). Drawn into the window's own pixels.
void Present() {
  if (g_win.window == nullptr) return;
  const DisplayState& d = Display();
  const bool same_palette = std::memcmp(g_win.shown_palette, d.palette, kPaletteBytes) == 0;
  if (same_palette && g_win.shown.Holds(d.screen)) {
    return;
  }
  SDL_Surface* surface = SDL_GetWindowSurface(g_win.window);
  if (surface == nullptr) return;

  const int w = surface->w;
  const int h = surface->h;
  const scaler::Rect box = scaler::Letterbox(w, h);
  SDL_Rect target{box.x, box.y, box.width, box.height};
  const bool direct = surface->format->BytesPerPixel == 4;
  if (w != g_win.surface_w || h != g_win.surface_h || g_win.scaler.width() != target.w ||
      g_win.scaler.height() != target.h) {
    // A new size: plan the scaling once and clear the letterbox bars.
    g_win.surface_w = w;
    g_win.surface_h = h;
    g_win.scaler.Plan(target.w, target.h);
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    g_win.shown.Forget();
    if (g_win.shadow != nullptr) SDL_FreeSurface(g_win.shadow);
    g_win.shadow = direct ? nullptr
                          : SDL_CreateRGBSurfaceWithFormat(0, target.w, target.h, 32, SDL_PIXELFORMAT_XRGB8888);
  }
  SDL_Surface* into = direct ? surface : g_win.shadow;
  if (into == nullptr) return;
  const bool all = !g_win.shown.held();
  uint32_t colours[256];
  if (same_palette && !all) {
    std::memcpy(colours, g_win.shown.colours(), sizeof colours);  // same palette, same surface format
  } else {
    for (int i = 0; i < 256; ++i) {
      const uint8_t* e = d.palette + 3 * i;
      colours[i] = SDL_MapRGB(into->format, SixToEight(e[0]), SixToEight(e[1]), SixToEight(e[2]));
    }
  }
  // Only the pixels that look different are drawn again, unless the window
  // needs all of them.
  scaler::Span changed[kHeight];
  g_win.shown.Next(d.screen, colours, changed);
  std::memcpy(g_win.shown_palette, d.palette, kPaletteBytes);
  if (SDL_MUSTLOCK(into)) SDL_LockSurface(into);
  auto* pixels = static_cast<uint32_t*>(into->pixels);
  const int pitch = into->pitch / 4;
  if (direct) pixels += static_cast<std::ptrdiff_t>(target.y) * pitch + target.x;
  const auto [first, last] = g_win.scaler.Scale(d.screen, colours, changed, pixels, pitch);
  if (SDL_MUSTLOCK(into)) SDL_UnlockSurface(into);
  if (!direct) SDL_BlitSurface(g_win.shadow, nullptr, surface, &target);
  if (all) {
    SDL_UpdateWindowSurface(g_win.window);
  } else if (first <= last) {
    const SDL_Rect band{target.x, target.y + first, target.w, last - first + 1};
    SDL_UpdateWindowSurfaceRects(g_win.window, &band, 1);
  }
}

// At a refresh boundary: show what page 0 holds now, then hear the viewer.
void AtBoundary() {
  Present();
  PumpEvents();
  if (g_win.closed && !g_win.close_reported && !BetweenShows()) {
    g_win.close_reported = true;
    throw WindowClosed{};
  }
}

}  // namespace

namespace backend {

std::string_view ProgramName() { return "vorka"; }

void Trace(std::string_view) {}
void Trace(std::string_view, std::string_view) {}

void CloseDisplay() {
  if (g_win.window != nullptr) DestroyWindow();
}

}  // namespace backend

#ifndef VORKA_SIZE_BUILD  // the 64 kB program plays its show once
bool sdl::ViewerEnded() {
  PumpEvents();
  return g_key_latched || g_win.closed;
}

namespace {

// The next show takes over the window as it stands: its size and
// fullscreen state stay the viewer's.
void ReuseWindow() {
  g_win.between_shows = false;
  g_key_latched = false;
  g_win.shown.Forget();
  Blank(true);
  Present();
  PumpEvents();
}

}  // namespace
#endif

void SetGraphicsMode() {
#ifndef VORKA_SIZE_BUILD
  if (g_win.window != nullptr && g_win.between_shows) return ReuseWindow();
#endif
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The window's pixels are written directly; SDL must not route them through
  // a GL texture, which on a machine without a GPU is a software rasteriser.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  sdl::PrepareDisplay();
  const char* why = nullptr;  // the display did not open
  int err = 0;
  {
    QuietStderr quiet;
    err = quiet.error();
    if (err == 0) {
      errno = 0;
      if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        why = SDL_GetError();
      } else if (!HasRealDisplay()) {
        why = "no display available";
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
      }
      err = why != nullptr ? errno : 0;
    }
  }
  FixedText<512> failure;
  if (why != nullptr || err != 0) {
    // Where the system said why the connection failed, that is the line.
    if (err == ECONNRESET) Fail(1, "the display closed the connection");
    if (why == nullptr || err == EMFILE || err == ENFILE) FailIo(err, "cannot open a display");
    failure << "cannot open a display: " << why;
    Fail(1, failure.view());
  }
  // The size asked for on the command line, else the largest 4:3 that fits;
  // in fullscreen it is the size the window returns to.
  const sdl::StartOptions& start = sdl::Start();
  int width = start.window_width;
  int height = start.window_height;
  if (width == 0) {
    SDL_Rect usable{0, 0, 640, 480};
    SDL_GetDisplayUsableBounds(0, &usable);
    // Never smaller than 320x240, even on a smaller screen.
    const int n = std::max(1, std::min(usable.w / 320, usable.h / 240));
    width = 320 * n;
    height = 240 * n;
  }
  g_win.fullscreen = start.fullscreen;
  g_win.window = SDL_CreateWindow("VORKA", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                  SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                                      (g_win.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0));
  if (g_win.window == nullptr) {
    failure << "cannot open a window: " << SDL_GetError();
    Fail(1, failure.view());
  }
  sdl::WatchWindow(g_win.window);
#ifndef VORKA_SIZE_BUILD
  SetWindowIcon();
#endif
  if (g_win.fullscreen) SDL_ShowCursor(SDL_DISABLE);
  // No renderer and no vsync: the refresh schedule is ours, and a 60 Hz
  // monitor must not slow the show.
  g_win.surface_w = g_win.surface_h = 0;
  g_win.closed = false;
  g_win.close_reported = false;
  g_win.shown.Forget();
  Blank(true);
  Present();
  PumpEvents();
}

void SetTextMode() {
#ifndef VORKA_SIZE_BUILD
  // A loop's show that ends by itself leaves the window open and black for
  // the next; one the viewer ended closes it, as without a loop.
  if (sdl::Start().loop && g_win.window != nullptr && !g_key_latched && !g_win.closed) {
    g_win.between_shows = true;
    Blank(false);
    Present();
    return;
  }
#endif
  backend::CloseDisplay();
}

uint8_t* AllocatePage() { return new (std::nothrow) uint8_t[kPageBytes]; }

void ReleasePage(uint8_t* page) { delete[] page; }

void WaitRetrace() {
  SleepUntil(RefreshClock::BoundaryAfter(ShowNow()));
  AtBoundary();
}

void Delay(int ms) {
  const int64_t end = ShowNow() + int64_t{ms} * 1000000;
  for (;;) {
    const int64_t boundary = RefreshClock::BoundaryAfter(ShowNow());
    if (boundary > end) break;
    SleepUntil(boundary);
    AtBoundary();
  }
  SleepUntil(end);
}

bool KeyHit() {
  PumpEvents();
  return g_key_latched;
}

void SeedRandom() {
  SeedRandomWith(static_cast<uint32_t>(sdl::WallClockNs()));
}

}  // namespace platform
