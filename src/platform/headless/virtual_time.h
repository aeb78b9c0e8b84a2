#pragma once
// Virtual time (the capture tool's, and the browser's show clock) is an integer count of 1/70,086,000 s, so that a millisecond
// (70,086 units), a refresh (1,000,000 units) and a player tick (1,401,720
// units) are exact.
#include <cstdint>

namespace platform::headless {

constexpr int64_t kUnitsPerMs = 70086;
constexpr int64_t kUnitsPerRefresh = 1000000;
constexpr int64_t kUnitsPerSecond = 70086000;
constexpr int64_t kUnitsPerTick = 20 * kUnitsPerMs;  // one player tick at tempo 125

}  // namespace platform::headless
