#pragma once
// The intro's timeline: start-up, the six scenes in their fixed order, the
// early-exit effect and the shutdown.
#include <cstdint>
#include <string_view>

namespace sequencer {

// The one-line sign-off printed after the graphics end (48 characters).
constexpr std::string_view kClosingLine = "VORKA, a 64 kB intro by DEMO TEAM, released 2026";
static_assert(kClosingLine.size() == 48);

// How a show ended: by itself after its last scene, or early (a key
// through the closing effect, or the window closed).
enum class Ending { kByItself, kEarly };

// One whole show, from a fresh context (show::StartFresh), start-up to
// shutdown: a process may play several in a row.
Ending RunShow();

// The whole intro, once; ends the process through platform::Exit.
[[noreturn]] void RunIntro();

void StartUp();
void SwitchOff();
void ShutDown();

// Each scene reports whether one of its key checks fired.
bool OpeningScene();
bool TitleAndFloorScene();
bool PatternAndCurtainScene();
bool GridScene();
bool DotsAndRingScene();
bool EndScroller();

}  // namespace sequencer
