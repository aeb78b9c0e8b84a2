// The module player's level block, the song's loop, and the music lifecycle
// with its module file.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "music/music.h"
#include "platform/mod_player.h"
#include "support/harness.h"

namespace {

// A tiny four-channel module: one sample of volume 40 and one pattern whose
// rows are given as (row, channel, note period, sample, effect, parameter).
struct Cell {
  // Rows and channels count from 0. A period and sample of 0 start no note, so such a cell carries
  // only its effect. FixtureModule packs period into 12 bits, sample into 8, effect into 4 and
  // param into 8.
  int row, channel, period, sample, effect, param;
};

std::vector<uint8_t> FixtureModule(const std::vector<Cell>& cells) {
  // A 1084-byte header, one pattern of 64 rows by 4 channels by 4 bytes, then 64 bytes of sample
  // data. The zero fill leaves every cell that is not given empty.
  std::vector<uint8_t> m(1084 + 1024 + 64, 0);
  const char title[] = "fixture";
  std::copy(title, title + sizeof title - 1, m.begin());
  uint8_t* s = m.data() + 20;  // sample 1
  s[22] = 0;
  // Lengths in a module are big-endian and count 16-bit words, so 32 words match the 64 data bytes
  // written at the end.
  s[23] = 32;  // 32 words
  s[25] = 40;  // volume
  s[27] = 0;
  s[29] = 32;  // loop the whole sample
  // The other 30 samples are empty; a loop length of one word is the format's way of saying that a
  // sample does not loop.
  for (int i = 1; i < 31; ++i) m[20 + 30 * static_cast<size_t>(i) + 29] = 1;
  m[950] = 1;  // song length
  m[951] = 0;
  m[952] = 0;
  std::copy_n("M.K.", 4, m.begin() + 1080);
  for (const Cell& c : cells) {
    // A row takes 16 bytes, so row 12, channel 0 starts at 1084 + 192 = 1276.
    uint8_t* p = m.data() + 1084 + 16 * c.row + 4 * c.channel;
    // The sample number is split: its high nibble goes here, its low nibble into the third byte
    // beside the effect. Period 428 (0x1AC), sample 1 and effect 0xF with parameter 4 give 01 AC
    // 1F 04.
    p[0] = static_cast<uint8_t>((c.sample & 0xF0) | (c.period >> 8));
    p[1] = static_cast<uint8_t>(c.period & 0xFF);
    p[2] = static_cast<uint8_t>(((c.sample & 0x0F) << 4) | c.effect);
    p[3] = static_cast<uint8_t>(c.param);
  }
  // Sample data is signed 8-bit, so 156 is -100 and the wave alternates between -100 and 100.
  for (int i = 0; i < 64; ++i) m[1084 + 1024 + static_cast<size_t>(i)] = static_cast<uint8_t>(i % 2 ? 100 : 156);
  return m;
}

void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::ofstream f(name, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Renders exactly one tick, then reads the level block, so each call moves the song on. It also
// expects sound to come out, so a stopped player has to be tested without it.
std::array<uint8_t, 8> LevelsAfterTick(platform::ModPlayer& player) {
  int16_t buffer[2 * platform::ModPlayer::kMaxTickFrames];
  EXPECT_GT(player.RenderTick(buffer), 0);
  std::array<uint8_t, 8> levels{};
  player.Levels(levels.data());
  return levels;
}

TEST(ModulePlayer, LevelsFollowNotesVolumesAndDecay) {
  harness::TempDir dir;
  // Speed 4: rows start at ticks 0, 4, 8, 12.
  WriteFile("fixture.mod", FixtureModule({{0, 0, 428, 1, 0xF, 4},
                                          {1, 0, 0, 0, 0xC, 48},   // above the level: jumps
                                          {2, 0, 0, 0, 0xC, 16},   // below the level: keeps falling
                                          {3, 1, 428, 1, 0xC, 70}})); // capped at 64
  platform::ModPlayer player;
  ASSERT_TRUE(player.Load("fixture.mod", 0));
  player.Start(true);
  // The note starts at 40 and loses one level a tick, reaching 37 at tick 3. At tick 4 volume 48
  // lifts it; at tick 8 volume 16 lies below the 44 reached by then and changes nothing.
  const std::vector<int> channel1 = {40, 39, 38, 37, 48, 47, 46, 45, 44, 43, 42, 41, 40};
  for (size_t tick = 0; tick < channel1.size(); ++tick) {
    const auto levels = LevelsAfterTick(player);
    EXPECT_EQ(levels[0], channel1[tick]) << "tick " << tick;
    // Row 3 begins at tick 3 * 4 = 12, the last one checked, so the second channel is silent until
    // then.
    EXPECT_EQ(levels[1], tick == 12 ? 64 : 0) << "tick " << tick;
    for (int c = 4; c < 8; ++c) EXPECT_EQ(levels[static_cast<size_t>(c)], 0) << "a channel the module lacks";
  }
}

TEST(ModulePlayer, MasterVolumeScalesLevelsFromTheNextTickAndIsCappedAt64) {
  harness::TempDir dir;
  WriteFile("fixture.mod", FixtureModule({{0, 0, 428, 1, 0xF, 4}, {12, 0, 428, 1, 0, 0}}));
  platform::ModPlayer player;
  ASSERT_TRUE(player.Load("fixture.mod", 0));
  player.Start(true);
  player.SetVolume(200);
  EXPECT_EQ(LevelsAfterTick(player)[0], 40);  // 40 * 64 / 64
  // Tick 0 is already rendered, so this stops after tick 47 and the next render is tick 48, where
  // row 12 starts at speed 4. With the old note fallen to 0, the level read there can come only
  // from the new one.
  for (int tick = 1; tick < 48; ++tick) LevelsAfterTick(player);  // falls to 0 by tick 40
  player.SetVolume(48);
  EXPECT_EQ(LevelsAfterTick(player)[0], 30);  // the note of row 12: 40 * 48 / 64
}

TEST(ModulePlayer, LevelsHoldWhilePlaybackIsStopped) {
  harness::TempDir dir;
  WriteFile("fixture.mod", FixtureModule({{0, 0, 428, 1, 0xF, 4}}));
  platform::ModPlayer player;
  ASSERT_TRUE(player.Load("fixture.mod", 0));
  player.Start(true);
  const auto before = LevelsAfterTick(player);
  player.Stop();
  int16_t buffer[2 * platform::ModPlayer::kMaxTickFrames];
  // RenderTick is called directly, since LevelsAfterTick would fail on zero frames. The level must
  // not decay on this call either.
  EXPECT_EQ(player.RenderTick(buffer), 0);
  std::array<uint8_t, 8> after{};
  player.Levels(after.data());
  EXPECT_EQ(before, after);
}

TEST(ModulePlayer, AFileThatIsNoModulePlaysNothing) {
  harness::TempDir dir;
  // 100 bytes are too few even for the 1084-byte header.
  WriteFile("junk.mod", std::vector<uint8_t>(100, 7));
  platform::ModPlayer player;
  EXPECT_FALSE(player.Load("junk.mod", 0));
  // Starting after a failed load must do no harm: the player just renders no frames.
  player.Start(true);
  int16_t buffer[2 * platform::ModPlayer::kMaxTickFrames];
  EXPECT_EQ(player.RenderTick(buffer), 0);
}

TEST(ModulePlayer, TheSongRepeatsFromPosition4) {
  harness::TempDir dir;
  WriteFile("vorka.mod", std::vector<uint8_t>(assets::MusicModule, assets::MusicModule + assets::kMusicModuleBytes));
  platform::ModPlayer player;
  ASSERT_TRUE(player.Load("vorka.mod", assets::MusicRestartPosition()));
  player.Start(true);
  int16_t buffer[2 * platform::ModPlayer::kMaxTickFrames];
  std::vector<int> order;  // positions in the order first heard
  // The tick limit ends the loop if the song stalls; the size check below then fails. 46 entries
  // are the 44 positions plus the first two after the jump back.
  for (int tick = 0; tick < 2 * 44 * 64 * 4 && order.size() < 46; ++tick) {
    ASSERT_GT(player.RenderTick(buffer), 0);
    if (order.empty() || order.back() != player.Position()) order.push_back(player.Position());
  }
  ASSERT_EQ(order.size(), 46u);
  for (int p = 0; p < 44; ++p) EXPECT_EQ(order[static_cast<size_t>(p)], p);
  EXPECT_EQ(order[44], 4);
  EXPECT_EQ(order[45], 5);
}

// ---- the lifecycle, through whole headless runs ----

platform::headless::Config Quiet() {
  // Sound stays at its default here, and the tests below rely on a card being found unless they
  // set no_sound themselves.
  platform::headless::Config c;
  c.seed = 1;
  c.key_at = 0;  // the shortest show: a key is waiting from the start
  return c;
}

TEST(MusicLifecycle, WithoutACardNoFileIsEverMadeAndTheEndDoesNotFade) {
  harness::TempDir dir;
  auto config = Quiet();
  config.no_sound = true;
  const harness::Run run = harness::RunIntro(config);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(harness::Events(run, "console ").front(), "console No sound card detected.");
  EXPECT_TRUE(harness::Events(run, "file-").empty());
  // The exit follows the closing line at the same moment: no 1.3 s fade.
  const std::string& last = run.trace.back();
  const std::string& closing = run.trace[run.trace.size() - 2];
  // The text before each event's name is its time stamp, so equal prefixes mean the same moment.
  EXPECT_EQ(last.substr(0, last.find(" exit")), closing.substr(0, closing.find(" console")));
}

TEST(MusicLifecycle, TheModuleFileLivesFromStartToTheEndOfTheFade) {
  harness::TempDir dir;
  const harness::Run run = harness::RunIntro(Quiet());
  EXPECT_EQ(run.exit_code, 0);
  const auto console = harness::Events(run, "console ");
  EXPECT_EQ(console.front(), "console Sound card detected successfully.");
  EXPECT_EQ(harness::Events(run, "file-"), (std::vector<std::string>{"file-create vorka.mod", "file-delete vorka.mod"}));
  // Checks the disk as well as the trace: the file must really be gone.
  EXPECT_NE(::access("vorka.mod", F_OK), 0);
}

// What a name in the directory is: its type, its bytes or link target, and
// its modification time.
struct Thing {
  mode_t type = 0;
  std::string content;
  int64_t mtime_ns = 0;
  bool operator==(const Thing&) const = default;
};

Thing Look(const std::string& name) {
  Thing t;
  struct stat st {};
  // A missing name gives the default Thing, so a name absent both before and after a run compares
  // equal. lstat describes a symlink itself, not what it points to.
  if (::lstat(name.c_str(), &st) != 0) return t;
  t.type = st.st_mode & S_IFMT;
  t.mtime_ns = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
  // A FIFO matches none of these branches and keeps empty content; opening it to read would block
  // without a writer.
  if (S_ISLNK(st.st_mode)) {
    t.content = std::filesystem::read_symlink(name).string();
  } else if (S_ISREG(st.st_mode)) {
    std::ifstream in(name, std::ios::binary);
    t.content.assign(std::istreambuf_iterator<char>(in), {});
  } else if (S_ISDIR(st.st_mode)) {
    for (const auto& e : std::filesystem::directory_iterator(name)) t.content += e.path().filename().string() + ";";
  }
  return t;
}

std::set<std::string> Names() {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(".")) names.insert(e.path().filename().string());
  return names;
}

// Whatever already bears the module file's name is never replaced, written,
// followed or deleted: the show plays from a unique name beside it.
TEST(MusicLifecycle, ATakenNameIsLeftAloneAndTheMusicPlaysFromAUniqueName) {
  struct Case {
    const char* what;
    std::function<void()> make;
  };
  const std::vector<Case> cases = {
      {"a file", [] { WriteFile("vorka.mod", std::vector<uint8_t>(10, 'p')); }},
      {"a symlink to a file",
       [] {
         WriteFile("precious.txt", std::vector<uint8_t>(5, 'x'));
         ASSERT_EQ(::symlink("precious.txt", "vorka.mod"), 0);
       }},
      {"a dangling symlink", [] { ASSERT_EQ(::symlink("nowhere.txt", "vorka.mod"), 0); }},
      {"a directory with a file inside",
       [] {
         ASSERT_EQ(::mkdir("vorka.mod", 0755), 0);
         WriteFile("vorka.mod/inside.txt", std::vector<uint8_t>(3, 'i'));
       }},
      {"a FIFO", [] { ASSERT_EQ(::mkfifo("vorka.mod", 0644), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own directory, made before c.make() puts the obstacle in it.
    harness::TempDir dir;
    c.make();
    const std::set<std::string> before_names = Names();
    const Thing before = Look("vorka.mod");
    const Thing target_before = Look("precious.txt");
    int64_t loud = 0;
    auto config = Quiet();
    // Overrides the waiting key, so the run is long enough for the loudness count below.
    config.key_at = -1;  // the whole show
    config.on_audio = [&](const int16_t* frames, std::size_t count) {
      // Frames are stereo, hence 2 * count samples; only those beyond 1000 either way count, so
      // silence leaves the total at 0.
      for (std::size_t i = 0; i < 2 * count; ++i) loud += frames[i] > 1000 || frames[i] < -1000;
    };
    const harness::Run run = harness::RunIntro(config);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_GT(loud, 44100) << "the music did not play";
    const auto files = harness::Events(run, "file-");
    ASSERT_EQ(files.size(), 2u);
    const std::string used = files[0].substr(std::string("file-create ").size());
    // Six characters of prefix, six that vary and four of extension make 16. The size is tested
    // first, so substr(12) cannot throw.
    EXPECT_TRUE(used.size() == 16 && used.rfind("vorka-", 0) == 0 && used.substr(12) == ".mod") << used;
    EXPECT_EQ(files[1], "file-delete " + used);
    EXPECT_EQ(Look("vorka.mod"), before);
    EXPECT_EQ(Look("precious.txt"), target_before);
    EXPECT_EQ(Names(), before_names) << "something was left behind or removed";
  }
}

// The viewer removes or replaces the module file during the show: nothing is
// deleted, and the show ends as a failed delete does, with one line.
TEST(MusicLifecycle, AFileGoneOrReplacedDuringTheShowIsNotDeleted) {
  for (const bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "replaced" : "gone");
    harness::TempDir dir;
    auto config = Quiet();
    config.on_picture = [replace](int64_t n, const uint8_t*, const uint8_t*) {
      // By picture 10 the module file exists and the show is still running, so the change falls
      // between its creation and its deletion.
      if (n != 10) return;
      ASSERT_EQ(::unlink("vorka.mod"), 0);
      // The new file has the same name but is a different file, which the show must not take for
      // its own.
      if (replace) WriteFile("vorka.mod", std::vector<uint8_t>(7, 'r'));
    };
    const harness::Run run = harness::RunIntro(config);
    EXPECT_EQ(run.exit_code, 2);
    const auto errors = harness::Events(run, "error ");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("cannot delete vorka.mod"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("(run-time error 2)"), std::string::npos) << errors[0];
    // When the file is simply gone, Look finds nothing and its content is empty.
    EXPECT_EQ(Look("vorka.mod").content, replace ? std::string(7, 'r') : "");
    EXPECT_EQ(Names().size(), replace ? 1u : 0u);
  }
}

// The copy is ours while its name leads to that very file, whatever was done
// to its times, mode or links meanwhile: it is removed, a second name another
// program gave it stays.
TEST(MusicLifecycle, ACopyTouchedOrLinkedDuringTheShowIsStillOursAndRemoved) {
  struct Case {
    const char* what;
    std::function<void()> change;
    // The names that must remain in the directory after the run.
    std::set<std::string> left;
  };
  const std::vector<Case> cases = {
      {"touched", [] { ASSERT_EQ(::utimensat(AT_FDCWD, "vorka.mod", nullptr, 0), 0); }, {}},
      {"chmod 600", [] { ASSERT_EQ(::chmod("vorka.mod", 0600), 0); }, {}},
      {"hard-linked", [] { ASSERT_EQ(::link("vorka.mod", "kept.mod"), 0); }, {"kept.mod"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    harness::TempDir dir;
    auto config = Quiet();
    config.on_picture = [&c](int64_t n, const uint8_t*, const uint8_t*) {
      if (n == 10) c.change();
    };
    const harness::Run run = harness::RunIntro(config);
    EXPECT_EQ(run.exit_code, 0);
    // The message is built only when the check fails, so front() is never called on an empty list.
    EXPECT_TRUE(harness::Events(run, "error ").empty()) << harness::Events(run, "error ").front();
    EXPECT_EQ(harness::Events(run, "file-"),
              (std::vector<std::string>{"file-create vorka.mod", "file-delete vorka.mod"}));
    EXPECT_EQ(Names(), c.left);
  }
}

}  // namespace
