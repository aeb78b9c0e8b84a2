// The whole-run fingerprint: for a fixed seed, a hash per scene of every
// picture (page 0 and the live palette) and of the sound heard meanwhile, and
// a hash of the trace. It guards refactoring: any change to what the show
// shows or plays changes it. Only a change that means to change the show
// updates the table below, and its commit says why.
#include <gtest/gtest.h>

#include <array>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/harness.h"

namespace {

// Pictures taken before each scene begins: opening, title and floor, pattern
// and curtain, globe, dots and ring, end scroller; then the text screen.
constexpr std::array<int64_t, 6> kSceneStarts = {0, 1384, 3384, 4379, 4951, 6954};
constexpr int kBuckets = 7;  // the six scenes, then what follows the last picture
constexpr const char* kBucketNames[kBuckets] = {"opening", "title", "curtain", "globe", "dots-ring", "end-scroller",
                                                "after"};

// 64-bit FNV-1a over whole words: fast enough to hash every picture of a run.
struct Hash {
  uint64_t value = 0xcbf29ce484222325u;
  void Add(const void* data, std::size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
      uint64_t word;
      std::memcpy(&word, p + i, 8);
      value ^= word;
      value *= 0x100000001b3u;
    }
    for (; i < size; ++i) {
      value ^= p[i];
      value *= 0x100000001b3u;
    }
  }
};

struct Fingerprint {
  int64_t pictures = 0;
  int exit_code = -1;
  std::array<uint64_t, kBuckets> pictures_hash{};
  std::array<uint64_t, kBuckets> sound_hash{};
  uint64_t trace_hash = 0;
};

int BucketOf(int64_t picture, bool text_mode) {
  if (text_mode) return kBuckets - 1;
  int b = 0;
  while (b + 1 < static_cast<int>(kSceneStarts.size()) && picture > kSceneStarts[static_cast<std::size_t>(b + 1)]) ++b;
  return b;
}

Fingerprint Take(int64_t key_at, bool no_sound) {
  harness::TempDir dir;
  std::array<Hash, kBuckets> pictures{};
  std::array<Hash, kBuckets> sound{};
  int64_t last_picture = 0;
  bool text_mode = false;
  platform::headless::Config config;
  config.seed = 1;
  config.key_at = key_at;
  config.no_sound = no_sound;
  config.on_picture = [&](int64_t n, const uint8_t* screen, const uint8_t* palette) {
    last_picture = n;
    Hash& h = pictures[static_cast<std::size_t>(BucketOf(n, false))];
    h.Add(screen, 64000);
    h.Add(palette, platform::kPaletteBytes);
  };
  config.on_audio = [&](const int16_t* frames, std::size_t count) {
    // Sound up to picture n belongs to the scene of picture n.
    sound[static_cast<std::size_t>(BucketOf(last_picture + 1, text_mode))].Add(frames, 4 * count);
  };
  config.on_trace = [&](const std::string& line) {
    if (line.find(" mode text") != std::string::npos) text_mode = true;
  };
  const harness::Run run = harness::RunIntro(std::move(config));
  Fingerprint f;
  f.pictures = run.pictures;
  f.exit_code = run.exit_code;
  for (int b = 0; b < kBuckets; ++b) {
    f.pictures_hash[static_cast<std::size_t>(b)] = pictures[static_cast<std::size_t>(b)].value;
    f.sound_hash[static_cast<std::size_t>(b)] = sound[static_cast<std::size_t>(b)].value;
  }
  Hash trace;
  for (const std::string& line : run.trace) {
    trace.Add(line.data(), line.size());
    trace.Add("\n", 1);
  }
  f.trace_hash = trace.value;
  return f;
}

std::string Hex(uint64_t v) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%016" PRIx64, v);
  return text;
}

// The table row for a fingerprint, as it would be written below.
std::string Row(int64_t key_at, bool no_sound, const Fingerprint& f) {
  std::string s = "    {" + std::to_string(key_at) + ", " + (no_sound ? "true" : "false") + ", " +
                  std::to_string(f.pictures) + ", " + Hex(f.trace_hash) + ",\n     {";
  for (int b = 0; b < kBuckets; ++b) s += (b ? ", " : "") + Hex(f.pictures_hash[static_cast<std::size_t>(b)]);
  s += "},\n     {";
  for (int b = 0; b < kBuckets; ++b) s += (b ? ", " : "") + Hex(f.sound_hash[static_cast<std::size_t>(b)]);
  return s + "}},\n";
}

struct Recorded {
  int64_t key_at;
  bool no_sound;
  int64_t pictures;
  uint64_t trace;
  std::array<uint64_t, kBuckets> pictures_hash;
  std::array<uint64_t, kBuckets> sound_hash;
};

// Seed 1: the normal run with and without sound, and keys in the opening,
// the star field and the end scroller.
const Recorded kRecorded[] = {
#include "fingerprint_table.inc"
};

TEST(Fingerprint, WholeRunsAreUnchanged) {
  std::string rows;
  bool all_same = true;
  for (const Recorded& r : kRecorded) {
    const Fingerprint f = Take(r.key_at, r.no_sound);
    rows += Row(r.key_at, r.no_sound, f);
    SCOPED_TRACE("key at " + std::to_string(r.key_at) + (r.no_sound ? ", no sound" : ", with sound"));
    EXPECT_EQ(f.exit_code, 0);
    EXPECT_EQ(f.pictures, r.pictures);
    EXPECT_EQ(Hex(f.trace_hash), Hex(r.trace)) << "the trace changed";
    for (int b = 0; b < kBuckets; ++b) {
      const auto i = static_cast<std::size_t>(b);
      const bool same = f.pictures_hash[i] == r.pictures_hash[i] && f.sound_hash[i] == r.sound_hash[i];
      all_same &= same;
      EXPECT_EQ(Hex(f.pictures_hash[i]), Hex(r.pictures_hash[i])) << "pictures of " << kBucketNames[b];
      EXPECT_EQ(Hex(f.sound_hash[i]), Hex(r.sound_hash[i])) << "sound of " << kBucketNames[b];
    }
    all_same &= f.pictures == r.pictures && f.trace_hash == r.trace;
  }
  if (!all_same) {
    std::printf("The show changed. If that is meant, tests/fingerprint_table.inc becomes:\n%s", rows.c_str());
  }
}

}  // namespace
