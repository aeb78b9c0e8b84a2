// The egg's flight and the opening scene, picture by picture. Expected
// pictures are composed here from the working picture arrays and the scene's
// positions, frame counts and waits as its rules give them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "assets/assets.h"
#include "effects/flight.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "sequencer/sequencer.h"
#include "support/harness.h"

namespace {

using assets::PictureSize;
using harness::Picture;
using harness::SamePicture;
using Point = std::pair<int, int>;

// A picture laid onto `page` with its top-left pixel at (x, y): every pixel
// but the key, kept where it lies on the page. Mirrored, column c lands at
// x + 65 - c. (Every placement in the scene lies within the page's columns,
// where each blitter's own rule gives the same pixels.)
void Place(Picture& page, const uint8_t* image, PictureSize size, uint8_t key, int x, int y,
           bool mirrored = false) {
  for (int c = 1; c <= size.width; ++c) {
    for (int r = 1; r <= size.height; ++r) {
      const uint8_t v = image[(c - 1) * size.height + (r - 1)];
      const int tx = mirrored ? x + 65 - c : x + c - 1;
      const int ty = y + r - 1;
      if (v == key || tx < 0 || tx > 319 || ty < 0 || ty > 199) continue;
      page[tx + 320 * ty] = v;
    }
  }
}

void Logo(Picture& p, int x, int y) { Place(p, assets::LogoImage, assets::kLogoSize, 15, x, y); }
void Nest(Picture& p, int x, int y) { Place(p, assets::NestImage, assets::kNestSize, 103, x, y); }
void Egg(Picture& p, Point at) { Place(p, assets::EggImage, assets::kEggSize, 103, at.first, at.second); }
void FriedEgg(Picture& p, Point at) {
  Place(p, assets::FriedEggImage, assets::kFriedEggSize, 103, at.first, at.second);
}
void Hen(Picture& p, int frame, int x, int y, int mirror) {
  Place(p, assets::HenFrames + (frame - 1) * assets::kHenSize.bytes(), assets::kHenSize, 15, x, y,
        mirror != 1);
  Place(p, assets::TuftImage, assets::kTuftSize, 15, 132, 92);
}

Picture With(Picture p, const std::function<void(Picture&)>& draw) {
  draw(p);
  return p;
}

// ---- the flight on its own ----

TEST(Flight, StepsSixPixelsAlongTheLongerAxisAndLands) {
  struct Case {
    int x1, y1, x2, y2;
    std::vector<Point> eggs;  // where the small egg is drawn, frame by frame
    Point landed;             // the fried egg of the last frame
  };
  // Worked through the decision rule by hand: for (0,0)-(30,12) d starts at
  // -6 and moves by +6*24 or 6*(-36).
  const std::vector<Case> cases = {
      {0, 0, 30, 12, {{0, 0}, {6, 0}, {12, 6}, {18, 6}, {24, 12}}, {30, 12}},
      {100, 100, 88, 70, {{100, 100}, {100, 94}, {94, 88}, {94, 82}, {88, 76}}, {88, 70}},
      {10, 10, 22, 22, {{10, 10}, {16, 16}}, {22, 22}},
      {300, 40, 270, 40, {{300, 40}, {294, 40}, {288, 40}, {282, 40}, {276, 40}}, {270, 40}},
      {0, 0, 5, 0, {{0, 0}}, {6, 0}},
      // Under six pixels along the longer axis: no steps, only the landing.
      {50, 50, 54, 52, {}, {50, 50}},
  };
  for (const Case& c : cases) {
    std::vector<Picture> shots;
    platform::headless::Config config;
    config.on_picture = [&shots](int64_t, const uint8_t* screen, const uint8_t*) {
      shots.push_back(harness::Copy(screen));
    };
    harness::FreshScreen(config);
    // A striped background on pages 1 and 2 shows that every frame is
    // restored from page 2.
    Picture background(64000, 0);
    for (int i = 0; i < 64000; ++i) background[i] = (i % 320) % 8 == 0 ? 250 : 0;
    std::copy(background.begin(), background.end(), screen::Page(2));
    std::copy(background.begin(), background.end(), screen::Page(1));
    screen::SetActivePage(1);

    effects::FlyAlongLine(c.x1, c.y1, c.x2, c.y2);

    const std::string name = std::to_string(c.x1) + "," + std::to_string(c.y1) + " to " +
                             std::to_string(c.x2) + "," + std::to_string(c.y2);
    // One picture per frame; each frame is seen at the following refresh.
    ASSERT_EQ(shots.size(), c.eggs.size() + 1) << name;
    EXPECT_TRUE(SamePicture(shots[0], Picture(64000, 0))) << name;
    for (size_t k = 0; k < c.eggs.size(); ++k) {
      EXPECT_TRUE(SamePicture(shots[k + 1], With(background, [&](Picture& p) { Egg(p, c.eggs[k]); })))
          << name << ", egg " << k + 1;
    }
    EXPECT_TRUE(SamePicture(harness::Copy(screen::Page(0)),
                            With(background, [&](Picture& p) { FriedEgg(p, c.landed); })))
        << name << ", landing";
    EXPECT_TRUE(SamePicture(harness::Copy(screen::Page(1)), background)) << name;
    EXPECT_TRUE(SamePicture(harness::Copy(screen::Page(2)), background)) << name;
  }
}

// ---- the scene ----

// Where each phase's pictures fall when the scene runs right after the
// display is set up (pictures numbered from 1). A frame drawn in a pass is
// first seen at the next pass's refresh; a wait of n ms passes
// floor(n * 70.086 / 1000) refreshes here, since every wait starts less
// than a refresh after a boundary and ends before the next.
constexpr int kSwing = 130;
constexpr int kWait1000 = 70;
constexpr int kWait2000 = 140;
constexpr int kWait200 = 14;
constexpr int kDescent = 104;
constexpr int kInPlace = 30;
constexpr int kTremble = 30;

constexpr int kSwingFirst = 1;                             // shows black
constexpr int kNestFirst = kSwingFirst + kSwing + kWait1000;  // 201
constexpr int kFlightsFirst = kNestFirst + kDescent + kWait2000;  // 445
struct FlightCase {
  Point from, to;
  int steps;
  std::vector<Point> first_eggs;  // the first few small-egg positions
  Point last_egg, landed;
};
const FlightCase kFlights[3] = {
    {{-20, -20}, {240, 140}, 43, {{-20, -20}, {-14, -14}, {-8, -14}, {-2, -8}}, {232, 136}, {238, 136}},
    {{50, 240}, {160, 20}, 36, {{50, 240}, {56, 234}, {56, 228}}, {158, 30}, {158, 24}},
    {{340, 150}, {20, 60}, 53, {{340, 150}, {334, 150}, {328, 144}}, {28, 60}, {22, 60}},
};
// First picture of flight f (1..3): it still shows what came before.
int FlightFirst(int f) {
  int first = kFlightsFirst;
  for (int i = 1; i < f; ++i) first += kFlights[i - 1].steps + 1;
  return first;
}
const int kDescentFirst = FlightFirst(4);                    // 580
const int kInPlaceFirst = kDescentFirst + kDescent;           // 684
const int kTrembleFirst = kInPlaceFirst + kInPlace;           // 714
const int kRestFirst = kTrembleFirst + kTremble * (1 + kWait200);  // 1164
const int kDropsFirst = kRestFirst + 1 + kWait2000;           // 1305
constexpr int kDropFrames[3] = {13, 37, 29};
constexpr Point kDropFrom[3] = {{240, 140}, {160, 20}, {20, 60}};
const int kScenePictures = kDropsFirst + kDropFrames[0] + kDropFrames[1] + kDropFrames[2] - 1;

struct SceneRun {
  bool fired = false;
  int64_t pictures = 0;
  std::map<int64_t, Picture> shots;
  Picture pages[3];
  int active_page = -1;
  int color = -1;
  uint8_t palette_before[screen::kPaletteBytes];
  uint8_t palette_after[screen::kPaletteBytes];
};

// Runs the scene alone on fresh pages; keeps every picture that `keep` asks for.
SceneRun RunOpening(int64_t key_at, uint32_t seed, const std::function<bool(int64_t)>& keep) {
  SceneRun run;
  platform::headless::Config config;
  config.key_at = key_at;
  config.seed = seed;
  config.no_sound = true;
  config.on_picture = [&run, keep](int64_t n, const uint8_t* screen, const uint8_t*) {
    if (keep(n)) run.shots[n] = harness::Copy(screen);
  };
  harness::FreshScreen(config);
  platform::SeedRandom();
  std::copy(platform::LivePalette(), platform::LivePalette() + screen::kPaletteBytes, run.palette_before);
  run.fired = sequencer::OpeningScene();
  run.pictures = platform::headless::PicturesTaken();
  for (int i = 0; i < 3; ++i) run.pages[i] = harness::Copy(screen::Page(i));
  run.active_page = screen::ActivePageIndex();
  run.color = screen::CurrentColor();
  std::copy(platform::LivePalette(), platform::LivePalette() + screen::kPaletteBytes, run.palette_after);
  return run;
}

class OpeningTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kSeed = 1234;

  static void SetUpTestSuite() {
    run_ = new SceneRun(RunOpening(-1, kSeed, [](int64_t) { return true; }));
  }
  static void TearDownTestSuite() {
    delete run_;
    run_ = nullptr;
  }
  static const Picture& Shot(int64_t n) { return run_->shots.at(n); }

  // The background page as it grows, composed from the pieces.
  static Picture Black() { return Picture(64000, 0); }
  static Picture WithLogo() { return With(Black(), [](Picture& p) { Logo(p, 35, 99); }); }
  static Picture WithNest() { return With(WithLogo(), [](Picture& p) { Nest(p, 114, 73); }); }
  // After flight f (0..3) the first f fried eggs are stamped.
  static Picture WithFriedEggs(int f) {
    Picture p = WithNest();
    for (int i = 0; i < f; ++i) FriedEgg(p, kFlights[i].to);
    return p;
  }

  static SceneRun* run_;
};
SceneRun* OpeningTest::run_ = nullptr;

// The suite shares one run of the scene with every picture kept.
TEST_F(OpeningTest, ShowsItsFramesAndWaitsAndNoKeyCheckFires) {
  EXPECT_FALSE(run_->fired);
  // 613 frames plus 1 s, 2 s, 30 x 0.2 s and 2 s of waits on the virtual clock.
  EXPECT_EQ(kScenePictures, 1383);
  EXPECT_EQ(run_->pictures, kScenePictures);
}

TEST_F(OpeningTest, LogoSwingsAndSettles) {
  EXPECT_TRUE(SamePicture(Shot(kSwingFirst), Black()));
  // Frame i is seen in picture i + 1; y = 99 + round(84 sin(i / 7) (1 - i / 130)).
  const std::vector<std::pair<int, int>> frames = {{1, 111}, {10, 176}, {11, 176}, {32, 36}, {33, 36}, {130, 99}};
  for (auto [i, y] : frames) {
    EXPECT_TRUE(SamePicture(Shot(kSwingFirst + i), With(Black(), [&](Picture& p) { Logo(p, 35, y); })))
        << "swing frame " << i;
  }
  // Every frame's y from the rule (only rows 0..199 reach the page).
  for (int i = 1; i <= kSwing; ++i) {
    const int y = 99 + static_cast<int>(std::nearbyint(84.0 * std::sin(i / 7.0) * (1.0 - i / 130.0)));
    EXPECT_TRUE(SamePicture(Shot(kSwingFirst + i), With(Black(), [&](Picture& p) { Logo(p, 35, y); })))
        << "swing frame " << i;
  }
  // The last frame stays through the second's wait and the first nest retrace.
  for (int n = kSwingFirst + kSwing; n <= kNestFirst; ++n) {
    EXPECT_TRUE(SamePicture(Shot(n), WithLogo())) << "picture " << n;
  }
}

TEST_F(OpeningTest, NestDescendsSwayingOntoTheLogo) {
  for (int k = 1; k <= kDescent; ++k) {
    const int i = k - 52;
    const int x = 105 + static_cast<int>(std::nearbyint(40.0 * std::sin(i / 8.0)));
    EXPECT_TRUE(SamePicture(Shot(kNestFirst + k), With(WithLogo(), [&](Picture& p) { Nest(p, x, i + 21); })))
        << "nest frame " << k;
  }
  // The ends of the nest's path: in at (101, -30), down at (114, 73).
  EXPECT_TRUE(SamePicture(Shot(kNestFirst + 1), With(WithLogo(), [](Picture& p) { Nest(p, 101, -30); })));
  for (int n = kNestFirst + kDescent; n <= kFlightsFirst; ++n) {
    EXPECT_TRUE(SamePicture(Shot(n), WithNest())) << "picture " << n;
  }
}

// Each flight: the egg's first positions as worked out by hand, then one legal
// 6-pixel move per frame (6 along the longer axis, 0 or 6 along the other,
// towards the target, never more than 6 pixels off the straight line), the
// last egg where the stepping puts it, the landing frame off target, and the stamped
// fried egg exactly on target from the next frame on.
TEST_F(OpeningTest, EggsFlyInAndLandFried) {
  for (int f = 1; f <= 3; ++f) {
    const FlightCase& c = kFlights[f - 1];
    const Picture background = WithFriedEggs(f - 1);
    const int first = FlightFirst(f);
    const auto egg_at = [&](Point at) { return With(background, [&](Picture& p) { Egg(p, at); }); };
    if (f == 1) {
      EXPECT_TRUE(SamePicture(Shot(first), WithNest())) << "flight 1 first picture";
    }
    for (size_t k = 0; k < c.first_eggs.size(); ++k) {
      EXPECT_TRUE(SamePicture(Shot(first + 1 + k), egg_at(c.first_eggs[k]))) << "flight " << f << " egg " << k + 1;
    }

    const int dx = c.to.first - c.from.first;
    const int dy = c.to.second - c.from.second;
    const bool x_major = std::abs(dx) >= std::abs(dy);
    const int sx = dx < 0 ? -6 : 6;
    const int sy = dy < 0 ? -6 : 6;
    const std::vector<Point> moves = x_major ? std::vector<Point>{{sx, 0}, {sx, sy}}
                                             : std::vector<Point>{{0, sy}, {sx, sy}};
    const auto near_line = [&](Point p) {
      const double off = x_major ? p.second - (c.from.second + double(p.first - c.from.first) * dy / dx)
                                 : p.first - (c.from.first + double(p.second - c.from.second) * dx / dy);
      return std::abs(off) <= 6.0;
    };
    // Positions that agree with every picture so far (an egg wholly off
    // the page leaves several).
    std::set<Point> possible = {c.from};
    for (int k = 2; k <= c.steps; ++k) {
      std::set<Point> next;
      for (Point p : possible) {
        for (Point m : moves) {
          const Point q{p.first + m.first, p.second + m.second};
          if (near_line(q) && SamePicture(Shot(first + k), egg_at(q))) next.insert(q);
        }
      }
      ASSERT_FALSE(next.empty()) << "flight " << f << ": no legal egg position in frame " << k;
      possible = next;
    }
    EXPECT_EQ(possible, std::set<Point>{c.last_egg}) << "flight " << f;
    // The landing frame, seen at the next flight's (or the hen's) first refresh.
    const int landing = first + c.steps + 1;
    EXPECT_TRUE(SamePicture(Shot(landing), With(background, [&](Picture& p) { FriedEgg(p, c.landed); })))
        << "flight " << f << " landing";
  }
}

// Which hen frame a picture shows at (x, y) over `background`, 0 for
// neither. Where only the feet are on the page both frames look alike; the
// expected one is tried first.
int HenFrameShown(const Picture& shot, const Picture& background, int x, int y, int expected) {
  for (int frame : {expected, 3 - expected}) {
    if (shot == With(background, [&](Picture& p) { Hen(p, frame, x, y, 1); })) return frame;
  }
  return 0;
}

TEST_F(OpeningTest, HenDescendsFlappingThenFlapsInPlace) {
  const Picture background = WithFriedEggs(3);
  std::vector<int> shown, expected;
  for (int k = 1; k <= kDescent; ++k) {
    const int i = k - 52;
    const int x = 120 + static_cast<int>(std::nearbyint(10.0 * std::sin(i / 8.0)));
    expected.push_back(1 + ((k - 1) / 2) % 2);  // two frames each, starting with frame 1
    shown.push_back(HenFrameShown(Shot(kDescentFirst + k), background, x, i + 5, expected.back()));
  }
  for (int k = 1; k <= kInPlace; ++k) {
    expected.push_back(1 + ((k - 1) / 4) % 2);  // four frames each, from frame 1 again
    shown.push_back(HenFrameShown(Shot(kInPlaceFirst + k), background, 122, 57, expected.back()));
  }
  EXPECT_EQ(shown, expected);
  // The ends of the hen's path: in at (119, -46), down at (122, 57).
  EXPECT_TRUE(SamePicture(Shot(kDescentFirst + 1), With(background, [](Picture& p) { Hen(p, 1, 119, -46, 1); })));
  EXPECT_TRUE(SamePicture(Shot(kInPlaceFirst), With(background, [](Picture& p) { Hen(p, 2, 122, 57, 1); })));
}

TEST_F(OpeningTest, HenTremblesFromFourDrawsPerFrameThenRests) {
  // The generator of the run, drawn in the scene's order; nothing earlier
  // in the scene draws.
  std::mt19937 generator(kSeed);
  const auto random = [&generator](uint32_t n) {
    return static_cast<int>((uint64_t{generator()} * n) >> 32);
  };
  const Picture background = WithFriedEggs(3);
  std::set<int> mirrors, offsets;
  for (int t = 1; t <= kTremble; ++t) {
    const int frame = random(10) < 5 ? 1 : 2;
    const int mirror = random(10) < 5 ? 1 : 2;
    const int h = random(2);
    const int v = random(2);
    mirrors.insert(mirror);
    offsets.insert(2 * h + v);
    const Picture expected = With(background, [&](Picture& p) { Hen(p, frame, 122 + h, 57 + v, mirror); });
    // Seen at its own frame's 14 refreshes of waiting and the next frame's retrace.
    const int seen = kTrembleFirst + (t - 1) * (1 + kWait200) + 1;
    for (int n = seen; n <= seen + kWait200; ++n) {
      EXPECT_TRUE(SamePicture(Shot(n), expected)) << "tremble frame " << t << ", picture " << n;
    }
  }
  // The seed shows both facings and every jitter.
  EXPECT_EQ(mirrors.size(), 2u);
  EXPECT_EQ(offsets.size(), 4u);

  const Picture rest = With(background, [](Picture& p) { Hen(p, 1, 122, 57, 1); });
  for (int n = kRestFirst + 1; n <= kDropsFirst; ++n) {
    EXPECT_TRUE(SamePicture(Shot(n), rest)) << "picture " << n;
  }
}

TEST_F(OpeningTest, FriedEggsFallAwayAndTheFinishedPictureIsOnAllPages) {
  // The background loses one fried egg per drop (a black square from the
  // egg's place to 30 pixels right and down).
  Picture background = With(WithFriedEggs(3), [](Picture& p) { Hen(p, 1, 122, 57, 1); });
  int n = kDropsFirst;
  for (int b = 0; b < 3; ++b) {
    const auto [bx, by] = kDropFrom[b];
    for (int x = bx; x <= bx + 30; ++x) {
      for (int y = by; y <= by + 30; ++y) background[x + 320 * y] = 0;
    }
    for (int k = 0; k < kDropFrames[b]; ++k) {
      if (++n > kScenePictures) break;  // the last frame is seen by the next scene
      const Picture expected = With(background, [&](Picture& p) { FriedEgg(p, {bx, by + 5 * k}); });
      EXPECT_TRUE(SamePicture(Shot(n), expected)) << "drop " << b + 1 << ", frame " << k;
    }
  }
  const Picture finished = With(WithNest(), [](Picture& p) { Hen(p, 1, 122, 57, 1); });
  EXPECT_TRUE(SamePicture(background, finished));
  for (int page = 0; page < 3; ++page) {
    EXPECT_TRUE(SamePicture(run_->pages[page], finished)) << "page " << page;
  }
  EXPECT_EQ(run_->active_page, 1);
  EXPECT_EQ(run_->color, 0);
  EXPECT_TRUE(std::equal(run_->palette_before, run_->palette_before + screen::kPaletteBytes, run_->palette_after));
}

// A key arriving right after picture K is acted on at the next key check:
// the scene stops there. The flights and drops have no check of their own.
TEST(OpeningKeys, KeyChecksStandWhereTheSceneTimelinePlacesThem) {
  struct Case {
    int64_t key_at;
    bool fired;
    int64_t pictures;  // taken when the scene returns
  };
  const int nest_last = kNestFirst + kDescent - 1;  // 304
  const int tremble_hold = 1 + kWait200;
  const std::vector<Case> cases = {
      {0, true, 1},                                          // after the first swing frame
      {kSwing, true, kSwing},                                // after the last swing frame
      {kSwing + 1, true, kNestFirst},                        // during the second's wait
      {nest_last, true, nest_last},                          // after the nest's last frame
      {nest_last + 1, true, kFlightsFirst - 1},              // during the wait: after the stamp
      {kFlightsFirst, true, FlightFirst(2) - 1},             // flight 1: after its stamp
      {FlightFirst(2) - 1, true, FlightFirst(2) - 1},        // its landing frame
      {FlightFirst(2), true, FlightFirst(3) - 1},            // flight 2: after its stamp
      {FlightFirst(3), true, kDescentFirst},                 // flight 3: after the hen's first frame
      {kDescentFirst - 1, true, kDescentFirst},              // flight 3's landing frame
      {kDescentFirst + 20, true, kDescentFirst + 20},        // during the descent
      {kInPlaceFirst + 5, true, kInPlaceFirst + 5},          // in place
      {kTrembleFirst, true, kTrembleFirst + kWait200},       // tremble 1: after its wait
      {kTrembleFirst + tremble_hold, true, kTrembleFirst + 2 * kWait200 + 1},  // tremble 2
      {kRestFirst - 1, true, kRestFirst - 1},                // tremble 30's check
      {kRestFirst, true, kDropsFirst - 1},                   // at rest: after the wait
      {kDropsFirst, false, kScenePictures},                  // during the drops
      {kScenePictures, false, kScenePictures},
  };
  for (const Case& c : cases) {
    const SceneRun run = RunOpening(c.key_at, 1, [](int64_t) { return false; });
    EXPECT_EQ(run.fired, c.fired) << "key at " << c.key_at;
    EXPECT_EQ(run.pictures, c.pictures) << "key at " << c.key_at;
  }
}

// In the whole intro (one picture earlier, from start-up's clear) a key
// during the first flight starts the closing effect after that flight.
TEST(OpeningKeys, KeyDuringAFlightEndsTheShowAfterItsStamp) {
  harness::TempDir dir;
  platform::headless::Config config;
  config.seed = 1;
  config.no_sound = true;
  config.key_at = kFlightsFirst + 10 + 1;
  const harness::Run run = harness::RunIntro(config);
  EXPECT_EQ(run.exit_code, 0);
  int64_t key_picture = -1;
  for (const std::string& line : run.trace) {
    if (line.size() > 4 && line.compare(line.size() - 4, 4, " key") == 0) key_picture = std::atoll(line.c_str());
  }
  EXPECT_EQ(key_picture, FlightFirst(2) - 1 + 1);
  // The closing effect's 259 frames follow.
  EXPECT_EQ(run.pictures, FlightFirst(2) + 259);
}

// Without a sound card the opening is the same, picture for picture and
// colour for colour: nothing in it depends on the music.
TEST(OpeningSound, WithOrWithoutACardThePicturesAreTheSame) {
  // A fingerprint of page 0 and the live palette of each picture.
  const auto fingerprint = [](const uint8_t* screen, const uint8_t* palette) {
    uint64_t h = 14695981039346656037u;
    const auto mix = [&h](const uint8_t* bytes, int count) {
      for (int i = 0; i < count; ++i) h = (h ^ bytes[i]) * 1099511628211u;
    };
    mix(screen, 64000);
    mix(palette, screen::kPaletteBytes);
    return h;
  };
  // In the whole intro the opening follows start-up's one cleared picture;
  // a key during the last drop ends the show at the title's first check.
  const int64_t opening_last = 1 + kScenePictures;
  std::vector<uint64_t> shown[2];
  bool module_written[2] = {};
  for (int card = 0; card < 2; ++card) {
    harness::TempDir dir;
    platform::headless::Config config;
    config.seed = 1;
    config.no_sound = card == 0;
    config.key_at = opening_last - 5;
    config.on_picture = [&, card](int64_t n, const uint8_t* screen, const uint8_t* palette) {
      if (n <= opening_last) shown[card].push_back(fingerprint(screen, palette));
    };
    const harness::Run run = harness::RunIntro(config);
    EXPECT_EQ(run.exit_code, 0);
    module_written[card] = !harness::Events(run, "file-create").empty();
  }
  EXPECT_FALSE(module_written[0]);
  EXPECT_TRUE(module_written[1]);
  ASSERT_EQ(shown[0].size(), static_cast<size_t>(opening_last));
  ASSERT_EQ(shown[1].size(), static_cast<size_t>(opening_last));
  for (int64_t n = 1; n <= opening_last; ++n) {
    ASSERT_EQ(shown[0][n - 1], shown[1][n - 1]) << "picture " << n;
  }
}

}  // namespace
