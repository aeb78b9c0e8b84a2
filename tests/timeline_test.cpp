// Whole runs of the intro: picture counts and running time of the timeline,
// the order of its events, keys at several points, a run without sound, and
// the closing effect picture by picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "sequencer/sequencer.h"
#include "support/harness.h"

namespace {

using harness::Picture;
constexpr int64_t kMs = platform::headless::kUnitsPerMs;
constexpr int64_t kRefresh = platform::headless::kUnitsPerRefresh;

// The timeline as its waits and key checks, phase by phase: `frames`
// repetitions of `frame`, whose steps are R (a refresh wait), Dn (a wait of
// n ms), K (a key check: a key ends the timeline through the closing
// effect) and P (a poll that only ends this phase early, with the unnamed
// phases that continue it).
struct Phase {
  std::string_view name;
  int frames;
  std::string_view frame;
};
constexpr Phase kTimeline[] = {
    {"start-up clear", 1, "R"},
    {"logo swing", 130, "R K"},
    {"logo settles", 1, "D1000"},
    {"nest descends", 104, "R K"},
    {"nest settles", 1, "D2000 K"},
    {"egg flight 1", 43 + 1, "R"},  // its steps and the fried egg's frame
    {"egg 1 stamped", 1, "K"},
    {"egg flight 2", 36 + 1, "R"},
    {"egg 2 stamped", 1, "K"},
    {"egg flight 3", 53 + 1, "R"},
    {"hen descends", 104, "R K"},
    {"hen in place", 30, "R K"},
    {"hen trembles", 30, "R D200 K"},
    {"hen at rest", 1, "R D2000 K"},
    {"fried eggs drop", 13 + 37 + 29, "R"},
    {"before the morph", 1, "D1000"},
    {"palette morph", 61, "R R R R K"},
    {"star field", 1300, "P R"},  // one frame per refresh, the poll first
    {"star field fades", 64, "D30 R"},
    {"big letters", 1, "R R K"},  // cleared, shown; the floor pre-roll takes no time
    {"text fades", 64, "D30 R"},
    {"pattern shown", 1, "R"},
    {"curtain", 401, "R R K"},
    {"curtain fades", 64, "D30 R"},
    {"globe clears", 1, "R"},
    {"globe", 571, "R K"},
    {"globe cleared", 1, "R"},
    {"sine dots", 1499, "R P"},
    {"", 1, "R"},  // the dots' last frame returns before its poll
    {"dots cleared", 1, "R"},
    {"ring palette", 1, "R"},
    {"ring of eggs", 500, "R K"},
    {"end scroller clears", 1, "R"},
    {"credits", 1017, "R K"},
    {"end scroller fades", 64, "D30 R"},
};
constexpr int kSwitchOffFrames = 99 + 160;
constexpr int64_t kMusicFadeMs = 64 * 20;

struct Expected {
  int64_t pictures = 0;          // when the display returns to text
  int64_t units = 0;             // the virtual time then
  int64_t key_picture = -1;      // the first KeyHit that found the key
  bool switched_off = false;
  std::map<std::string_view, int64_t> starts;  // pictures taken when each phase begins
};

// Walks the timeline on the virtual clock: a refresh wait moves to the next
// boundary, a wait of n ms by n x 70086 units, each boundary is a picture.
Expected Model(int64_t key_at) {
  Expected e;
  int64_t now = 0;
  auto key = [&] {
    const bool hit = key_at >= 0 && now / kRefresh >= key_at;
    if (hit && e.key_picture < 0) e.key_picture = now / kRefresh;
    return hit;
  };
  bool polled_out = false;
  for (const Phase& phase : kTimeline) {
    if (phase.name.empty() && polled_out) continue;
    polled_out = false;
    e.starts.emplace(phase.name, now / kRefresh);
    bool phase_over = false;
    for (int f = 0; f < phase.frames && !phase_over; ++f) {
      std::istringstream steps{std::string(phase.frame)};
      std::string step;
      while (steps >> step && !phase_over) {
        if (step == "R") {
          now = (now / kRefresh + 1) * kRefresh;
        } else if (step[0] == 'D') {
          now += std::stoi(step.substr(1)) * kMs;
        } else if (step == "K" && key()) {
          now = (now / kRefresh + kSwitchOffFrames) * kRefresh;
          e.switched_off = true;
          e.pictures = now / kRefresh;
          e.units = now;
          return e;
        } else if (step == "P" && key()) {
          phase_over = polled_out = true;
        }
      }
    }
  }
  e.pictures = now / kRefresh;
  e.units = now;
  return e;
}

std::string Ms(int64_t units) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", static_cast<double>(units) / static_cast<double>(kMs));
  return text;
}

// The trace line of an event, whole: "PICTURE TIME_MS EVENT".
std::string TraceLine(const harness::Run& run, const std::string& event) {
  for (const std::string& line : run.trace) {
    if (line.size() > event.size() && line.compare(line.size() - event.size(), event.size(), event) == 0 &&
        line[line.size() - event.size() - 1] == ' ') {
      return line;
    }
  }
  return "(no " + event + ")";
}

// The PICTURE field of a trace line.
std::string PictureOf(const std::string& line) { return line.substr(0, line.find(' ')); }

std::vector<std::string> EventsOnly(const harness::Run& run) { return harness::Events(run, ""); }

const std::string kClosing = "console " + std::string(sequencer::kClosingLine);

harness::Run RunShow(int64_t key_at, bool no_sound,
                 std::function<void(int64_t, const uint8_t*, const uint8_t*)> on_picture = {}) {
  platform::headless::Config config;
  config.seed = 1;
  config.key_at = key_at;
  config.no_sound = no_sound;
  config.on_picture = std::move(on_picture);
  return harness::RunIntro(std::move(config));
}

// A hash of every picture (page and palette) and of the trace of one show.
uint64_t ShowHash(int64_t key_at) {
  uint64_t h = 0xcbf29ce484222325u;
  auto add = [&h](const void* data, std::size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    std::size_t i = 0;
    for (uint64_t word; i + 8 <= size; i += 8) {
      std::memcpy(&word, p + i, 8);
      h = (h ^ word) * 0x100000001b3u;
    }
    for (; i < size; ++i) h = (h ^ p[i]) * 0x100000001b3u;
  };
  const harness::Run run = RunShow(key_at, false, [&](int64_t, const uint8_t* screen, const uint8_t* palette) {
    add(screen, platform::kPageBytes);
    add(palette, platform::kPaletteBytes);
  });
  for (const std::string& line : run.trace) add(line.data(), line.size());
  return h;
}

TEST(Timeline, AShowAfterOnesThatEndedEarlyPlaysLikeTheFirst) {
  harness::TempDir dir;
  const uint64_t first = ShowHash(-1);
  const Expected plan = Model(-1);
  // Ended in the palette morph (the base palette half-way to its target),
  // and in the curtain on its way back down with the globe still to come.
  ShowHash(plan.starts.at("palette morph") + 4 * 30);
  ShowHash(plan.starts.at("curtain") + 2 * 300);
  EXPECT_EQ(ShowHash(-1), first);
}

TEST(Timeline, TheSceneCountsAddUp) {
  // The model itself against the figures the scenes are known by.
  const Expected e = Model(-1);
  EXPECT_EQ(e.starts.at("palette morph") - e.starts.at("logo swing"), 613 + 70 + 140 + 30 * 14 + 140 + 70);
  EXPECT_EQ(e.starts.at("star field fades") - e.starts.at("star field"), 1300);
  EXPECT_EQ(e.starts.at("curtain fades") - e.starts.at("curtain"), 802);
  EXPECT_EQ(e.starts.at("end scroller fades") - e.starts.at("credits"), 1017);
  EXPECT_EQ(e.pictures, 8164);
  EXPECT_EQ(Ms(e.units), "116485.461");
}

TEST(Timeline, NormalRunPicturesDurationAndEvents) {
  harness::TempDir dir;
  const Expected e = Model(-1);
  const int64_t credits = e.starts.at("credits");
  int tallest_bar = 50;
  const harness::Run run = RunShow(-1, false, [&](int64_t n, const uint8_t* screen, const uint8_t*) {
    // The level bars move with the music during the credits.
    if (n <= credits + 1 || n > credits + 1018) return;
    for (int y = 19; y < tallest_bar; ++y) {
      if (screen[30 + 320 * y] != 0) tallest_bar = y;
    }
  });

  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.pictures, e.pictures);
  const std::vector<std::string> want = {
      "console Sound card detected successfully.",
      "file-create vorka.mod",
      "mode graphics",
      "mode text",
      kClosing,
      "file-delete vorka.mod",
      "exit 0",
  };
  EXPECT_EQ(EventsOnly(run), want);
  EXPECT_EQ(TraceLine(run, "mode graphics"), "0 0.000 mode graphics");
  // The last picture is the fade's last refresh; text mode comes right then.
  const std::string end = std::to_string(e.pictures) + " " + Ms(e.units) + " ";
  EXPECT_EQ(TraceLine(run, "mode text"), end + "mode text");
  EXPECT_EQ(TraceLine(run, kClosing), end + kClosing);
  // The music fades for 64 x 20 ms in text mode, then its file goes.
  const std::string gone = std::to_string(e.pictures) + " " + Ms(e.units + kMusicFadeMs * kMs) + " ";
  EXPECT_EQ(TraceLine(run, "file-delete vorka.mod"), gone + "file-delete vorka.mod");
  EXPECT_EQ(TraceLine(run, "exit 0"), gone + "exit 0");
  EXPECT_LT(tallest_bar, 50) << "no bar rose above its resting row during the credits";
  EXPECT_FALSE(std::filesystem::exists("vorka.mod"));
}

TEST(Timeline, WithoutSoundTheShowIsSilentAndTheSameLength) {
  harness::TempDir dir;
  const Expected e = Model(-1);
  const int64_t credits = e.starts.at("credits");
  int64_t pictures_with_raised_bars = 0;
  int64_t credits_pictures = 0;
  const harness::Run run = RunShow(-1, true, [&](int64_t n, const uint8_t* screen, const uint8_t*) {
    // Pictures credits + 2 to credits + 1018 show the 1017 frames.
    if (n <= credits + 1 || n > credits + 1018) return;
    ++credits_pictures;
    // Resting bars: row 50 in colour 55, nothing above it.
    bool resting = true;
    for (int x : {30, 35, 65, 254, 289}) {
      resting &= screen[x + 320 * 50] == 55;
      for (int y = 18; y < 50; ++y) resting &= screen[x + 320 * y] == 0;
    }
    if (!resting) ++pictures_with_raised_bars;
  });

  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.pictures, e.pictures);
  EXPECT_EQ(credits_pictures, 1017);
  EXPECT_EQ(pictures_with_raised_bars, 0);
  const std::vector<std::string> want = {
      "console No sound card detected.", "mode graphics", "mode text", kClosing, "exit 0",
  };
  EXPECT_EQ(EventsOnly(run), want);
  // No music fade: the intro ends as the display returns to text.
  const std::string end = std::to_string(e.pictures) + " " + Ms(e.units) + " ";
  EXPECT_EQ(TraceLine(run, "exit 0"), end + "exit 0");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// A key at several points: the closing effect starts at the next key check,
// whatever runs before it (flights, drops, the star field, fades) runs on.
TEST(Timeline, KeysStartTheClosingEffectAtTheNextKeyCheck) {
  struct Case {
    std::string_view phase;  // the key arrives this many pictures into the phase
    int64_t into;
  };
  const std::vector<Case> cases = {
      {"start-up clear", 0},    // waiting before the first picture: after the first logo frame
      {"logo swing", 60},
      {"egg flight 1", 10},     // after flight 1's stamp
      {"egg flight 3", 20},     // after the first frame of the hen's descent
      {"fried eggs drop", 30},  // after the first morph step
      {"star field", 400},      // the star field ends, the rest of the title scene runs
      {"text fades", 50},       // after the first curtain frame
      {"curtain", 301},
      {"globe", 100},
      {"sine dots", 700},       // the dots end; ring set-up and one ring frame follow
      {"sine dots", 1500},      // the last dots frame makes no poll: the ring's first check sees it
      {"ring of eggs", 250},
      {"credits", 600},
      {"end scroller fades", 10},  // too late: the normal end
  };
  for (const Case& c : cases) {
    harness::TempDir dir;
    const int64_t key_at = Model(-1).starts.at(c.phase) + c.into;
    const Expected e = Model(key_at);
    const harness::Run run = RunShow(key_at, true);
    SCOPED_TRACE(std::string(c.phase) + " + " + std::to_string(c.into) + " (key at " + std::to_string(key_at) + ")");

    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.pictures, e.pictures);
    std::vector<std::string> want = {"console No sound card detected.", "mode graphics"};
    if (e.key_picture >= 0) want.push_back("key");
    want.insert(want.end(), {"mode text", kClosing, "exit 0"});
    EXPECT_EQ(EventsOnly(run), want);
    if (e.key_picture >= 0) {
      EXPECT_EQ(PictureOf(TraceLine(run, "key")), std::to_string(e.key_picture));
    }
    EXPECT_EQ(TraceLine(run, "mode text"), std::to_string(e.pictures) + " " + Ms(e.units) + " mode text");
  }
}

TEST(Timeline, KeyWithSoundFadesTheMusicAndRemovesItsFile) {
  harness::TempDir dir;
  const int64_t key_at = Model(-1).starts.at("hen trembles") + 7;
  const Expected e = Model(key_at);
  const harness::Run run = RunShow(key_at, false);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.pictures, e.pictures);
  const std::vector<std::string> want = {
      "console Sound card detected successfully.", "file-create vorka.mod", "mode graphics", "key", "mode text",
      kClosing, "file-delete vorka.mod", "exit 0",
  };
  EXPECT_EQ(EventsOnly(run), want);
  EXPECT_EQ(TraceLine(run, "exit 0"), std::to_string(e.pictures) + " " + Ms(e.units + kMusicFadeMs * kMs) + " exit 0");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// The closing effect over the finished opening picture, each of its 259
// pictures computed from the rule: black closing in from the top and the
// bottom behind a white line, then the white line in the middle shrinking.
TEST(Timeline, SwitchOffPictureByPicture) {
  harness::TempDir dir;
  // During the second before the morph the screen holds still; the key is
  // seen by the check after the first morph step.
  const int64_t still = Model(-1).starts.at("before the morph") + 10;
  const int64_t key_at = still + 20;
  const Expected e = Model(key_at);
  ASSERT_TRUE(e.switched_off);
  const int64_t first = e.key_picture + 1;  // the effect's first picture

  Picture base;
  std::vector<Picture> screens;
  std::vector<std::vector<uint8_t>> palettes;
  const harness::Run run = RunShow(key_at, true, [&](int64_t n, const uint8_t* screen, const uint8_t* palette) {
    if (n == still) base = harness::Copy(screen);
    if (n >= first) {
      screens.push_back(harness::Copy(screen));
      palettes.emplace_back(palette, palette + platform::kPaletteBytes);
    }
  });
  ASSERT_EQ(run.pictures, e.pictures);
  ASSERT_EQ(screens.size(), static_cast<std::size_t>(kSwitchOffFrames));
  ASSERT_EQ(base.size(), 64000u);
  // The finished opening picture: logo, nest, hen and tuft on black.
  EXPECT_GT(std::count_if(base.begin(), base.end(), [](uint8_t v) { return v != 0; }), 5000);

  for (int k = 1; k <= kSwitchOffFrames; ++k) {
    const int done = k - 1;  // frames of the effect copied to the screen before this picture
    Picture want = base;
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        uint8_t& p = want[static_cast<std::size_t>(x + 320 * y)];
        if (done >= 1 && done <= 99) {
          if (y < done || y > 199 - done) p = 0;
          else if (y == done || y == 199 - done) p = 255;
        } else if (done > 99) {
          const int j = done - 99;  // columns blanked from each side
          p = ((y == 99 || y == 100) && x >= j && x <= 319 - j) ? 255 : 0;
        }
      }
    }
    ASSERT_EQ(screens[static_cast<std::size_t>(k - 1)], want) << "picture " << k << " of the closing effect";
    // Only entries 0 and 255 change, at once: black and white.
    const std::vector<uint8_t>& pal = palettes[static_cast<std::size_t>(k - 1)];
    EXPECT_EQ(std::vector<uint8_t>(pal.begin(), pal.begin() + 3), (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(pal.end() - 3, pal.end()), (std::vector<uint8_t>{63, 63, 63}));
    EXPECT_TRUE(std::equal(pal.begin() + 3, pal.end() - 3, palettes[0].begin() + 3)) << "picture " << k;
  }
}

}  // namespace
