// The pictures vorka-capture writes stay byte for byte what they were when
// every picture was compressed on its own: the hashes below are of the files
// that writer made (Debian 12's libpng 1.6.39 and zlib 1.2.13). The range
// holds pictures that repeat the one before, pictures that only change
// colours, and new ones, so every way a file is made is checked.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/harness.h"

namespace {

// 64-bit FNV-1a, byte by byte.
uint64_t Fnv(const std::string& bytes) {
  uint64_t h = 0xcbf29ce484222325u;
  for (const char c : bytes) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3u;
  }
  return h;
}

TEST(PngOut, PicturesOfAShortRunAreByteForByteTheEarlierWritersFiles) {
  constexpr int kFirst = 3370;  // the last pictures before the curtain, then its first ones
  constexpr uint64_t kExpected[] = {
      0x0511db91bc8f41a0u, 0x0511db91bc8f41a0u, 0x0511db91bc8f41a0u, 0x61d58b0305ff6e83u,
      0x61d58b0305ff6e83u, 0x61d58b0305ff6e83u, 0x13d62b49e2f8e6ceu, 0x13d62b49e2f8e6ceu,
      0x13d62b49e2f8e6ceu, 0xc82f09febd917826u, 0xc82f09febd917826u, 0xc82f09febd917826u,
      0x38f3e6094f6a557au, 0x38f3e6094f6a557au, 0x38f3e6094f6a557au, 0x38f3e6094f6a557au,
      0xb68d664addd96666u, 0x23691a997befe33au, 0x83057507dd6acd1eu, 0xc7f5e2b23fb0d24du,
      0x492ff9e72943b523u, 0x7231d822c69ea88cu, 0xc77235ad281eee73u, 0x7f7456daf2405370u,
      0x449e4cb8468f7d35u, 0x163d44b1a43048abu, 0x1e2602582cfddde9u, 0x27e01d1f287840dcu,
      0x7bc09b803900161au, 0x33c8abc4f3a78e0du, 0x76d9f40a1679c6d8u, 0xd2338293f93c3f02u,
      0xc273be89af85f719u, 0xb8df980a9bb82c8du, 0xf396118e5008955eu, 0x6a5f9cb900493612u,
      0x296326f3f4e5778au, 0x3c2992ca51f0aa6au, 0xc4d1dfb46d92c299u, 0x8e2c9d9577bf2e4eu,
  };
  constexpr int kCount = static_cast<int>(std::size(kExpected));
  harness::TempDir dir;
  ASSERT_EQ(harness::RunProgram({VORKA_CAPTURE_PATH, "--seed", "1", "--no-sound", "--frames", "pictures", "--first",
                                 std::to_string(kFirst), "--last", std::to_string(kFirst + kCount - 1)})
                .code,
            0);
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("pictures")) ++files;
  EXPECT_EQ(files, kCount);
  for (int i = 0; i < kCount; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "pictures/%06d.png", kFirst + i);
    std::ifstream in(name, std::ios::binary);
    ASSERT_TRUE(in) << name;
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(Fnv(bytes), kExpected[i]) << name;
  }
}

}  // namespace
