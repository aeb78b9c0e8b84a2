#pragma once
// The intro's timeline: start-up, the six scenes in their fixed order, the
// early-exit effect and the shutdown.
#include <cstdint>
#include <string_view>

namespace sequencer {

// The one-line sign-off printed after the graphics end (48 characters).
constexpr std::string_view kClosingLine = "VORKA, a 64 kB intro by DEMO TEAM, released 2026";
static_assert(kClosingLine.size() == 48);

// One whole show, from a fresh context (show::StartFresh), so it may run
// again in the same process; ends the process through platform::Exit.
[[noreturn]] void RunIntro();

void StartUp();
void SwitchOff();
[[noreturn]] void ShutDown();

// Each scene reports whether one of its key checks fired.
bool OpeningScene();
bool TitleAndFloorScene();
bool PatternAndCurtainScene();
bool GridScene();
bool DotsAndRingScene();
bool EndScroller();

}  // namespace sequencer
