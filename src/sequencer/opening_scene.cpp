// The opening: the logo swings in, the nest descends, three eggs fly in and
// land fried, the hen drops into the nest, flaps, trembles and settles, and
// the fried eggs fall away. Settled pieces are stamped into page 2, so the
// finished picture ends up on all three pages.
#include <cmath>

#include "assets/blitters.h"
#include "effects/flight.h"
#include "platform/platform.h"
#include "screen/round.h"
#include "screen/screen.h"
#include "sequencer/key_check.h"
#include "sequencer/sequencer.h"
#include "show/context.h"

namespace sequencer {

namespace {

// Nearest integer, an exact half to the even neighbour.

// Where the finished picture's pieces rest.
constexpr int kLogoX = 35, kLogoY = 99;
constexpr int kNestX = 114, kNestY = 73;
constexpr int kHenX = 122, kHenY = 57;
constexpr int kTuftX = 132, kTuftY = 92;

struct Flight {
  int x1, y1, x2, y2;
  bool key_check;  // after its stamp
};
constexpr Flight kFlights[3] = {
    {-20, -20, 240, 140, true},
    {50, 240, 160, 20, true},
    {340, 150, 20, 60, false},
};

struct Drop {
  int x, y;    // the fried egg's place
  int frames;  // until it is wholly below the screen
};
constexpr Drop kDrops[3] = {{240, 140, 13}, {160, 20, 37}, {20, 60, 29}};

int OtherFrame(int frame) { return frame == 1 ? 2 : 1; }

void DrawHenInNest(int frame, int x, int y, assets::Facing facing = assets::Facing::kAsDrawn) {
  assets::DrawHen(frame, x, y, facing);
  assets::DrawTuft(kTuftX, kTuftY);
}

void Body() {
  using namespace screen;
  State& s = show::g_show.intro;
  SetActivePage(1);

  // The logo swings about its resting row with a dying amplitude.
  s.SceneX = kLogoX;
  for (int i = 1; i <= 130; ++i) {
    s.SceneY = static_cast<int16_t>(kLogoY + screen::Round(84.0 * std::sin(i / 7.0) * (1.0 - i / 130.0)));
    assets::DrawLogo(s.SceneX, s.SceneY);
    PresentAndRestore();
    KeyCheck();
  }
  platform::Delay(1000);
  assets::DrawLogo(kLogoX, kLogoY);
  Stamp();

  // The nest comes down from above the top edge, swaying, onto the logo.
  for (int i = -51; i <= 52; ++i) {
    s.SceneY = static_cast<int16_t>(i + 21);
    s.SceneX = static_cast<int16_t>(105 + screen::Round(40.0 * std::sin(i / 8.0)));
    assets::DrawNest(s.SceneX, s.SceneY);
    PresentAndRestore();
    KeyCheck();
  }
  platform::Delay(2000);
  assets::DrawNest(kNestX, kNestY);
  Stamp();
  KeyCheck();

  // Three eggs fly in; each fried egg is stamped on its exact target.
  for (const Flight& f : kFlights) {
    effects::FlyAlongLine(f.x1, f.y1, f.x2, f.y2);
    assets::DrawFriedEgg(f.x2, f.y2);
    Stamp();
    if (f.key_check) KeyCheck();
  }

  // The hen descends into the nest, swaying, her two frames taking turns
  // every 2 frames; then she flaps in place every 4 frames.
  int frame = 1;
  int tick = 0;
  for (int i = -51; i <= 52; ++i) {
    s.SceneY = static_cast<int16_t>(i + 5);
    s.SceneX = static_cast<int16_t>(120 + screen::Round(10.0 * std::sin(i / 8.0)));
    DrawHenInNest(frame, s.SceneX, s.SceneY);
    if (++tick == 2) {
      frame = OtherFrame(frame);
      tick = 0;
    }
    PresentAndRestore();
    KeyCheck();
  }
  for (int i = 1; i <= 30; ++i) {
    DrawHenInNest(frame, s.SceneX, s.SceneY);
    if (++tick == 4) {
      frame = OtherFrame(frame);
      tick = 0;
    }
    PresentAndRestore();
    KeyCheck();
  }

  // She trembles: a random frame, a random facing and a one-pixel jitter,
  // each held for 200 ms. The draws come in this order on every frame.
  for (int i = 1; i <= 30; ++i) {
    const int tremble_frame = platform::Random(10) < 5 ? 1 : 2;
    const assets::Facing facing = platform::Random(10) < 5 ? assets::Facing::kAsDrawn : assets::Facing::kMirrored;
    const int dx = static_cast<int>(platform::Random(2));
    const int dy = static_cast<int>(platform::Random(2));
    DrawHenInNest(tremble_frame, kHenX + dx, kHenY + dy, facing);
    PresentAndRestore();
    platform::Delay(200);
    KeyCheck();
  }

  // At rest, for good.
  DrawHenInNest(1, kHenX, kHenY);
  Stamp();
  PresentAndRestore();
  platform::Delay(2000);
  KeyCheck();

  // The fried eggs are lifted off the background one by one and fall off
  // the bottom, 5 pixels a frame. No key poll until the next scene.
  SetColor(0);
  for (const Drop& b : kDrops) {
    Bar(b.x, b.y, b.x + 30, b.y + 30);
    Stamp();
    for (int k = 0; k < b.frames; ++k) {
      assets::DrawFriedEgg(b.x, b.y + 5 * k);
      PresentAndRestore();
    }
  }
}

}  // namespace

bool OpeningScene() { return RunScene(Body); }

}  // namespace sequencer
