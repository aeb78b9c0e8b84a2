#pragma once
// The headless sound card: the module player running in virtual time. Tick n
// of the song is processed at PlayerStart time + n x 20 ms, and the sound is
// handed out as the clock passes it.
#include <cstddef>
#include <cstdint>
#include <functional>

namespace platform::headless::virtual_card {

using AudioSink = std::function<void(const int16_t* frames, std::size_t count)>;

void Reset(bool card_present, AudioSink sink);
// The clock has moved to `units` (never back): processes every tick at or
// before it and emits the sound up to it. The card's operations act at the
// last time given here.
void RunUntil(int64_t units);

}  // namespace platform::headless::virtual_card
