#include "effects/sine_dots.h"

#include "screen/palette_fx.h"
#include "screen/screen.h"
#include "show/context.h"

namespace effects {

namespace {

constexpr int kFrames = 1500;
constexpr int kFadeFrames = 70;  // the fade starts once fewer than this remain

// Dot j's offset into the screen for the phases q1..q4. The tables keep
// every dot inside rows 12..188 and columns 72..248.
inline uint16_t DotOffset(uint16_t j, uint16_t q1, uint16_t q2, uint16_t q3, uint16_t q4) {
  const SineDotsState& t = show::g_show.sine_dots;
  const uint16_t row = static_cast<uint16_t>(t.SineTableB[static_cast<uint16_t>(3 * j + q4) % 1200] +
                                             t.SineTableA[static_cast<uint16_t>(5 * j + q3) % 1100]);
  const uint16_t column =
      static_cast<uint16_t>(t.SineTableA[static_cast<uint16_t>(3 * j + q1) % 1100] +
                            t.SineTableB[static_cast<uint16_t>(4 * j + q2) % 1200] + 60);
  return static_cast<uint16_t>(320 * row + column);
}

}  // namespace

void SineDots(int n, int maximum) {
  screen::Palette palette;
  screen::GetPalette(palette);

  uint16_t p1 = 100, p2 = 800, p3 = 300, p4 = 700;
  int16_t top = static_cast<int16_t>(n);
  const int16_t limit = static_cast<int16_t>(maximum);
  int32_t frame = 1;

  for (;;) {
    screen::WaitRetrace();
    uint8_t* const view = screen::Page(0);
    for (int32_t j = 0; j <= top; ++j) {
      const uint16_t dot = static_cast<uint16_t>(j);
      const uint16_t from = DotOffset(dot, p1, p2, p3, p4);
      const uint16_t to = DotOffset(dot, static_cast<uint16_t>(p1 + 4), static_cast<uint16_t>(p2 + 2),
                                    static_cast<uint16_t>(p3 + 2), static_cast<uint16_t>(p4 + 3));
      // Offsets past the page only come from tables filled outside the
      // ranges their builders give; they are dropped rather than written.
      if (from < screen::kPageBytes) view[from] = 0;
      if (to < screen::kPageBytes) view[to] = static_cast<uint8_t>(j % 127 + 1);
    }
    p1 = static_cast<uint16_t>((p1 + 4) % 1100);
    p3 = static_cast<uint16_t>((p3 + 2) % 1100);
    p2 = static_cast<uint16_t>((p2 + 2) % 1200);
    p4 = static_cast<uint16_t>((p4 + 3) % 1200);
    ++frame;
    if (top < limit) top = static_cast<int16_t>(top + 2);
    if (kFrames - frame < kFadeFrames) {
      screen::DimPalette(palette);
      screen::SetPalette(palette);
    }
    if (frame > kFrames) return;
    if (screen::KeyHit()) return;
  }
}

}  // namespace effects
