#include <cstring>

#include "assets/assets.h"
#include "music/music.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "sequencer/sequencer.h"
#include "show/context.h"

namespace sequencer {

Ending RunShow() {
  show::StartFresh();
  Ending ending = Ending::kByItself;
  try {
    StartUp();
    // The scenes fall through to the next; the first fired key check ends the timeline.
    if (OpeningScene() || TitleAndFloorScene() || PatternAndCurtainScene() || GridScene() || DotsAndRingScene() ||
        EndScroller()) {
      ending = Ending::kEarly;
      SwitchOff();
    }
  } catch (const platform::WindowClosed&) {
    // The viewer closed the window: the show ends at once, with the usual shutdown.
    ending = Ending::kEarly;
  }
  ShutDown();
  return ending;
}

void RunIntro() {
  RunShow();
  platform::Exit(0);
}

void StartUp() {
  music::StartMusic();
  platform::SeedRandom();
  screen::InitPages(2);
  screen::SetActivePage(0);
  screen::SetColor(0);
  screen::Bar(0, 0, screen::kLastX, screen::kLastY);
  screen::ClearAll();
  assets::PrepareAssets();
}

void SwitchOff() {
  using namespace screen;
  CopyPage(0, 1);
  SetActivePage(1);
  SetRGB(255, 63, 63, 63);
  SetRGB(0, 0, 0, 0);
  // Black closes in from the top and the bottom, each edge led by a white line.
  for (int i = 1; i <= 99; ++i) {
    SetColor(0);
    Line(0, i - 1, kLastX, i - 1);
    Line(0, 200 - i, kLastX, 200 - i);
    SetColor(255);
    Line(0, i, kLastX, i);
    Line(0, kLastY - i, kLastX, kLastY - i);
    WaitRetrace();
    CopyPage(1, 0);
  }
  // The white line left in the middle shrinks from both ends.
  for (int i = 1; i <= 160; ++i) {
    SetColor(0);
    Line(i - 1, 90, i - 1, 110);
    Line(320 - i, 90, 320 - i, 110);
    WaitRetrace();
    CopyPage(1, 0);
  }
}

void ShutDown() {
  screen::DonePages();
  platform::ConsoleLine(kClosingLine);
  music::StopMusic();
}

}  // namespace sequencer
