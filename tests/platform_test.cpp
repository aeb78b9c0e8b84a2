// The headless platform's virtual clock, pictures and key latch, the exit
// codes, and failures that end the intro.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/headless/headless.h"
#include "platform/level_history.h"
#include "platform/platform.h"
#include "platform/program.h"
#include "platform/refresh_clock.h"
#include "sequencer/sequencer.h"
#include "screen/screen.h"
#include "support/harness.h"

namespace {

using platform::headless::Now;
using platform::headless::PicturesTaken;

TEST(VirtualClock, RefreshesAndWaitsAreExact) {
  std::vector<int64_t> picture_times;
  platform::headless::Config config;
  config.on_picture = [&](int64_t, const uint8_t*, const uint8_t*) { picture_times.push_back(Now()); };
  harness::FreshScreen(config);
  EXPECT_EQ(Now(), 0);
  screen::WaitRetrace();
  EXPECT_EQ(Now(), 1000000);
  screen::WaitRetrace();  // right at a boundary: a whole period
  EXPECT_EQ(Now(), 2000000);
  platform::Delay(30);  // 2102580 units: passes two boundaries, one picture each
  EXPECT_EQ(Now(), 2000000 + 30 * 70086);
  EXPECT_EQ(PicturesTaken(), 4);
  EXPECT_EQ(picture_times, (std::vector<int64_t>{1000000, 2000000, 3000000, 4000000}));
}

TEST(VirtualClock, APictureIsPageZeroThroughThePaletteAtItsBoundary) {
  std::vector<std::pair<uint8_t, uint8_t>> seen;  // pixel 0 and the red of its colour
  platform::headless::Config config;
  config.on_picture = [&](int64_t, const uint8_t* page, const uint8_t* palette) {
    seen.push_back({page[0], palette[3 * page[0]]});
  };
  harness::FreshScreen(config);
  screen::Page(0)[0] = 7;
  screen::SetRGB(7, 20, 0, 0);
  screen::WaitRetrace();
  screen::SetRGB(7, 30, 0, 0);  // after the boundary: seen only in the next picture
  screen::WaitRetrace();
  EXPECT_EQ(seen, (std::vector<std::pair<uint8_t, uint8_t>>{{7, 20}, {7, 30}}));
}

// The cards render ahead of what is heard: the bars must show the tick that
// began last at the position heard, not the newest one rendered.
TEST(LevelHistory, GivesTheLastTickBegunAtThePositionHeard) {
  platform::LevelHistory history;
  auto levels_of = [](int64_t tick) {
    std::array<uint8_t, 8> l{};
    l.fill(static_cast<uint8_t>(tick % 200 + 1));
    return l;
  };
  // Ticks of 882 frames, far more than the history keeps.
  constexpr int64_t kTicks = 3 * platform::LevelHistory::kTicks;
  for (int64_t t = 0; t < kTicks; ++t) history.Record(882 * t, levels_of(t).data());
  constexpr int64_t kOldestKept = kTicks - platform::LevelHistory::kTicks;
  const struct {
    int64_t position;
    int64_t tick;  // -1: none of the kept ticks had begun
  } cases[] = {
      {882 * kOldestKept - 1, -1},          {882 * kOldestKept, kOldestKept},
      {882 * (kTicks - 2) + 881, kTicks - 2}, {882 * (kTicks - 1), kTicks - 1},
      {882 * kTicks * 10, kTicks - 1},
  };
  for (const auto& c : cases) {
    std::array<uint8_t, 8> untouched{};
    untouched.fill(0xEE);
    std::array<uint8_t, 8> out = untouched;
    const bool found = history.HeardAt(c.position, out.data());
    EXPECT_EQ(found, c.tick >= 0) << "position " << c.position;
    EXPECT_EQ(out, c.tick >= 0 ? levels_of(c.tick) : untouched) << "position " << c.position;
  }
  history.Clear();
  std::array<uint8_t, 8> out{};
  EXPECT_FALSE(history.HeardAt(882 * kTicks, out.data()));
}

TEST(KeyLatch, AKeyArrivesRightAfterItsPictureAndStays) {
  std::vector<std::string> trace;
  platform::headless::Config config;
  config.key_at = 2;
  config.on_trace = [&](const std::string& line) { trace.push_back(line); };
  harness::FreshScreen(config);
  screen::WaitRetrace();
  EXPECT_FALSE(screen::KeyHit());
  screen::WaitRetrace();
  EXPECT_TRUE(screen::KeyHit());
  screen::WaitRetrace();
  EXPECT_TRUE(screen::KeyHit());
  int keys = 0;
  for (const auto& line : trace) keys += line.find(" key") != std::string::npos;
  EXPECT_EQ(keys, 1) << "only the first true KeyHit is traced";

  config.key_at = 0;
  harness::FreshScreen(config);
  EXPECT_TRUE(screen::KeyHit()) << "a key waiting before the first picture";
}

TEST(ExitCodes, ClassicRunTimeErrorsByErrno) {
  const std::vector<std::pair<int, int>> cases = {
      {ENOENT, 2}, {ENOTDIR, 3}, {ENAMETOOLONG, 3}, {ELOOP, 3}, {EMFILE, 4},   {ENFILE, 4},
      {EACCES, 5}, {EPERM, 5},   {EROFS, 5},        {EISDIR, 5}, {ETXTBSY, 5}, {EEXIST, 5},
      {EBUSY, 5},  {EBADF, 6},   {ENOSPC, 101},     {EDQUOT, 101}, {EIO, 101}, {EPIPE, 101},
      {EFBIG, 101}, {EINVAL, 101},
  };
  for (auto [err, code] : cases) EXPECT_EQ(platform::ExitCodeForErrno(err), code) << "errno " << err;
}

TEST(RandomNumbers, TheSeededSequenceIsTheSameEverywhere) {
  // The first output of the standard 32-bit Mersenne Twister seeded 5489 is 3499211612.
  platform::SeedRandomWith(5489);
  EXPECT_EQ(platform::Random(10), 8u);  // 3499211612 * 10 >> 32
  platform::SeedRandomWith(5489);
  EXPECT_EQ(platform::Random(4294967295u), 3499211611u);
}

TEST(PageBuffers, AMissingBufferEndsWith203AndLeavesNothingBehind) {
  harness::TempDir dir;
  platform::headless::Config config;
  config.seed = 1;
  config.fail_page_allocation = 2;
  const harness::Run run = harness::RunIntro(config);
  EXPECT_EQ(run.exit_code, 203);
  const auto errors = harness::Events(run, "error ");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("(run-time error 203)"), std::string::npos);
  EXPECT_EQ(harness::Events(run, "file-"), (std::vector<std::string>{"file-create vorka.mod", "file-delete vorka.mod"}));
  EXPECT_TRUE(harness::Events(run, "console VORKA").empty()) << "no closing line after a failure";
  EXPECT_EQ(run.trace.back().substr(run.trace.back().rfind(' ') + 1), "203");
}

// A file still being written (the capture tool's video) goes on every
// ending while its name is still the file made, however it grew; a file
// put in its place, or one given up, stays.
TEST(FilesBeingWritten, GoAtTheEndWhileTheNameIsStillTheirs) {
  namespace fs = std::filesystem;
  enum class Then { kGrow, kReplace, kKeep, kRemoveNow };
  const std::vector<std::pair<Then, bool>> cases = {
      {Then::kGrow, false}, {Then::kReplace, true}, {Then::kKeep, true}, {Then::kRemoveNow, false}};
  for (const auto& [then, stays] : cases) {
    harness::TempDir dir;
    const int fd = ::open("video.part", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(platform::RemoveOnEveryEnding("video.part", fd));
    switch (then) {
      case Then::kGrow:
        ASSERT_EQ(::write(fd, "frames", 6), 6);
        break;
      case Then::kReplace:
        fs::remove("video.part");
        std::ofstream("video.part") << "someone else's";
        break;
      case Then::kKeep:
        platform::ReleaseFile("video.part", false);
        break;
      case Then::kRemoveNow:
        platform::ReleaseFile("video.part", true);
        EXPECT_FALSE(fs::exists("video.part"));
        break;
    }
    platform::RunTermination();
    ::close(fd);  // held open meanwhile, as its writer does: no other file can take its inode
    EXPECT_EQ(fs::exists("video.part"), stays) << static_cast<int>(then);
  }
  // A name too long to keep is refused, not cut short.
  EXPECT_FALSE(platform::RemoveOnEveryEnding(std::string(PATH_MAX, 'x').c_str(), 0));
}

// A program as main runs it, in a child process of the test: `before` runs
// before the handlers are installed (what the parent left), `during` at
// picture 100 of a whole show, `after` between the show's end and the
// program's.
[[noreturn]] void ProgramWithSignals(void (*before)(), void (*during)(), void (*after)()) {
  harness::TempDir dir;
  for (int sig : {SIGTERM, SIGUSR1, SIGALRM, SIGHUP, SIGINT}) ::signal(sig, SIG_DFL);  // whatever the test's parent left
  before();
  platform::InstallSignalHandlers();
  platform::headless::Config config;
  config.seed = 1;
  config.on_picture = [during](int64_t n, const uint8_t*, const uint8_t*) {
    if (n == 100) during();
  };
  const int code = platform::RunProgram([&] {
    platform::headless::Configure(config);
    sequencer::RunIntro();
  });
  after();
  std::exit(platform::EndProgram(code));
}

void Nothing() {}

// A terminating signal ends the program by itself (its parent sees it) at
// any moment: before the run is configured, during the show, after it; one
// the parent ignored stays ignored and the show plays to its end.
TEST(Signals, EndTheProgramAtAnyMomentUnlessIgnoredAtStart) {
  EXPECT_EXIT(ProgramWithSignals(Nothing, Nothing, Nothing), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(ProgramWithSignals(
                  [] {
                    platform::InstallSignalHandlers();
                    ::raise(SIGTERM);  // pending when the run is configured
                  },
                  Nothing, Nothing),
              ::testing::KilledBySignal(SIGTERM), "");
  EXPECT_EXIT(ProgramWithSignals(Nothing, [] { ::raise(SIGUSR1); }, Nothing), ::testing::KilledBySignal(SIGUSR1),
              "");
  EXPECT_EXIT(ProgramWithSignals(Nothing, Nothing, [] { ::raise(SIGALRM); }), ::testing::KilledBySignal(SIGALRM),
              "");
  EXPECT_EXIT(ProgramWithSignals([] { ::signal(SIGHUP, SIG_IGN); }, [] { ::raise(SIGHUP); }, Nothing),
              ::testing::ExitedWithCode(0), "")
      << "nohup";
  EXPECT_EXIT(ProgramWithSignals([] { ::signal(SIGINT, SIG_IGN); }, [] { ::raise(SIGINT); },
                                 [] { ::raise(SIGINT); }),
              ::testing::ExitedWithCode(0), "")
      << "a background job of a shell";
}

// The refresh schedule after a stop: the time lost, and only that, moves it.
TEST(RefreshSchedule, AStopMovesItByTheRunningTimeLost) {
  constexpr int64_t kMs = 1000000;
  struct Case {
    const char* what;
    int64_t last_read;     // the program's last clock reading before the stop
    int64_t asleep_until;  // 0: it was running, else the end of its sleep
    int64_t continued;     // the first reading after the continue
    int64_t moved;         // how far the schedule moves
  };
  const std::vector<Case> cases = {
      {"stopped in a sleep, continued after its end", 100 * kMs, 110 * kMs, 5110 * kMs, 5000 * kMs},
      {"stopped and continued within a sleep", 100 * kMs, 110 * kMs, 105 * kMs, 0},
      {"stopped while running", 100 * kMs, 0, 2100 * kMs, 2000 * kMs},
      {"a sleep woken 50 ms late on a busy machine", 100 * kMs, 110 * kMs, 160 * kMs, 0},
      {"a frame's work of 50 ms", 100 * kMs, 0, 150 * kMs, 0},
  };
  for (const Case& c : cases) {
    platform::RefreshClock clock(0);
    clock.Read(c.last_read);
    if (c.asleep_until != 0) clock.Sleeping(c.asleep_until);
    clock.Read(c.continued);
    EXPECT_EQ(clock.At(0), c.moved) << c.what;
    EXPECT_EQ(clock.ShowTime(c.continued), c.continued - c.moved) << c.what;
    // Time that runs on moves nothing.
    clock.Read(c.continued + 3 * kMs);
    EXPECT_EQ(clock.ShowTime(c.continued + 3 * kMs), c.continued + 3 * kMs - c.moved) << c.what;
  }
  // Boundaries lie on the absolute schedule: k * 10^12 / 70086 ns.
  EXPECT_EQ(platform::RefreshClock::BoundaryAfter(0), 14268184);
  EXPECT_EQ(platform::RefreshClock::BoundaryAfter(14268183), 14268184);
  EXPECT_EQ(platform::RefreshClock::BoundaryAfter(14268185), 28536369);
}

}  // namespace
