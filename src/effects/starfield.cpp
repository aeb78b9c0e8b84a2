#include "effects/starfield.h"

#include "assets/blitters.h"
#include "assets/text.h"
#include "platform/platform.h"
#include "screen/frame.h"
#include "show/context.h"

namespace effects {

namespace {

struct Word {
  const char* text;
  int x;
};

// Each word centred on the 18-pixel letter cells.
constexpr Word kWords[5] = {
    {"DEMO TEAM", 80}, {"PRESENTS", 89}, {"FIRST INTRO", 62}, {"CALLED", 107}, {"VORKA", 113},
};
constexpr int kWordRow = 140;

// A star grows by one pixel as it passes each limit, nearest limits last.
struct ShapePixel {
  int32_t limit;  // drawn while z is below it
  int dx, dy;
};
constexpr ShapePixel kShape[20] = {
    {178, +1, 0},  {160, 0, -1},  {142, -1, 0},  {128, 0, +1},  {114, +1, +1}, {100, -1, -1}, {86, +1, -1},
    {76, -1, +1},  {66, +2, 0},   {56, 0, -2},   {46, -2, 0},   {38, 0, +2},   {30, +2, +1},  {22, +1, -2},
    {18, -2, -1},  {14, -1, +2},  {10, +1, +2},  {8, +2, -1},   {6, -1, -2},   {4, -2, +1},
};

void PlaceInPlane(Star& s) {
  s.x = 8 * static_cast<int32_t>(platform::Random(40000)) - 160000;
  s.y = 5 * static_cast<int32_t>(platform::Random(40000)) - 100000;
}

}  // namespace

void SpawnStar(int i) {
  Star& s = show::g_show.starfield.stars[i - 1];
  PlaceInPlane(s);
  s.z = 10 + static_cast<int32_t>(platform::Random(990));
}

void RespawnStar(int i) {
  Star& s = show::g_show.starfield.stars[i - 1];
  PlaceInPlane(s);
  s.z = 900 + static_cast<int32_t>(platform::Random(100));
}

void StartStarfield() {
  for (int i = 1; i <= kStarCount; ++i) SpawnStar(i);
  screen::SetActivePage(1);
  StarfieldState& st = show::g_show.starfield;
  st.frame = 0;
  st.word = 1;
  st.level = 0;
  st.delay = 0;
  st.closing = false;
}

void StepWords() {
  StarfieldState& st = show::g_show.starfield;
  ++st.frame;
  const int32_t f = st.frame;
  if (f == 300 || f == 500 || f == 700 || f == 900) {
    // The next word starts closed and opens from its middle row.
    ++st.word;
    st.level = 10;
    st.closing = false;
  }
  if (f == 150 || f == 400 || f == 600 || f == 800 || f == 1100) {
    st.closing = true;
    st.level = 0;
  }
  if (!st.closing || st.level < 10) {
    const Word& w = kWords[st.word - 1];
    assets::DrawBigText(w.x, kWordRow, w.text, st.level);
  }
  if (st.delay > 0) --st.delay;
  if (st.closing && st.delay == 0 && st.level < 10) {
    ++st.level;
    st.delay = 3;
  } else if (!st.closing && st.delay == 0 && st.level > 0) {
    --st.level;
    st.delay = 3;
  }
}

void MoveStars() {
  for (int i = 1; i <= kStarCount; ++i) {
    Star& s = show::g_show.starfield.stars[i - 1];
    s.z -= 5;
    bool gone = s.z <= 0;
    if (!gone) {
      const int32_t px = 160 + s.x / s.z;
      const int32_t py = 100 + s.y / s.z;
      const auto colour = static_cast<uint8_t>(103 + (1000 - s.z) / 62);
      // Only over black: the word and the pictures behind stay in front,
      // and an earlier star of this frame is not overdrawn.
      assets::PutPixelIfBlack(px, py, colour);
      for (const ShapePixel& p : kShape) {
        if (s.z >= p.limit) break;  // limits fall along the table
        assets::PutPixelIfBlack(px + p.dx, py + p.dy, colour);
      }
      // 320 and 200 still count as on screen.
      gone = px < 0 || px > 320 || py < 0 || py > 200;
    }
    if (gone) RespawnStar(i);
  }
}

void TitleStarfield() {
  StartStarfield();
  for (;;) {
    if (screen::KeyHit()) return;
    StepWords();
    MoveStars();
    // Left to itself the loop would run as fast as the machine draws; one
    // frame per refresh makes the 1300 frames last the intended 18.6 s.
    screen::PresentAndRestore();
    if (show::g_show.starfield.frame == kStarfieldFrames) return;
  }
}

}  // namespace effects
