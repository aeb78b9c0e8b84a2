#pragma once
// What the parts of the browser backend share: the show clock, the audio
// pump that runs at every wake-up, and the start and end of one show.
//
// The show clock counts the same units as the capture tool's virtual clock
// and moves exactly as there (the same ShowClock): WaitRetrace to the next
// refresh boundary, Delay by the exact milliseconds. Real time follows it:
// the page runs the steps that are due at each display frame, up to where
// the page's clock (anchored on the sound) stands, so a picture's number and
// content are those of the capture tool's picture of the same number.
#include <cstdint>

#include "platform/show_clock.h"

namespace platform::web {

using show_clock::kUnitsPerMs;
using show_clock::kUnitsPerRefresh;
using show_clock::kUnitsPerSecond;
using show_clock::kUnitsPerTick;

// Where the timeline stands, in units.
int64_t ShowTime();
// Where real time stands on the show clock, in units (the timeline's own
// time while the clock waits for its anchor or is paused).
int64_t RealTime();

// Renders the music ahead of the show so that the page's sound never runs
// dry; called at every step of a wait.
void PumpAudio();

// Forget the previous show: the display, the key latch, the clock, the player.
void ResetDisplay();
void ResetAudio();

}  // namespace platform::web
