#pragma once
// The headless backend: no window, no audio device, no real waiting; time is
// virtual (the show clock's units).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/show_clock.h"

namespace platform::headless {

using show_clock::kUnitsPerMs;
using show_clock::kUnitsPerRefresh;
using show_clock::kUnitsPerSecond;
using show_clock::kUnitsPerTick;

struct Config {
  std::optional<uint32_t> seed;  // none: from the clock, as the intro does
  int64_t key_at = -1;           // a key arrives right after this picture; -1 never
  bool no_sound = false;         // behave as if no sound card were found
  int fail_page_allocation = 0;  // n > 0: the n-th page allocation fails
  // Called for every picture taken (numbered from 1), with page 0 and the live palette.
  std::function<void(int64_t number, const uint8_t* screen, const uint8_t* palette)> on_picture;
  // Called for every trace line (without a line end).
  std::function<void(const std::string& line)> on_trace;
  // Called at every event of the trace as it happens, before its line, with
  // the event and its text (empty when it has none): a display-mode change
  // is "mode graphics" or "mode text", a console line "console" and the
  // line, and so on. For those that act on events, not lines.
  std::function<void(std::string_view event, std::string_view detail)> on_event;
  // Called with the rendered sound (interleaved 16-bit stereo at 44100 Hz) as
  // virtual time advances, silence included; not called when unset.
  std::function<void(const int16_t* frames, std::size_t count)> on_audio;
};

// Starts a fresh run: clock at 0, no pictures, text mode, no key.
void Configure(Config config);
// Renders sound up to the current virtual time (the end of a run).
void FinishAudio();

int64_t Now();
int64_t PicturesTaken();

}  // namespace platform::headless
