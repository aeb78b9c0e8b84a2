#include "platform/headless/virtual_card.h"

#include <algorithm>
#include <array>

#include "platform/headless/headless.h"
#include "platform/platform.h"

namespace platform {

namespace headless::virtual_card {

namespace {

constexpr int64_t kSampleRate = 44100;

struct CardState {
  bool present = false;
  AudioSink sink;
  int64_t samples_emitted = 0;
};

CardState g_card;

int64_t SampleAt(int64_t units) { return units * kSampleRate / kUnitsPerSecond; }

void EmitSilenceUntil(int64_t sample) {
  static const std::array<int16_t, 2 * 1024> kSilence{};
  while (g_card.samples_emitted < sample) {
    const int64_t n = std::min<int64_t>(1024, sample - g_card.samples_emitted);
    if (g_card.sink) g_card.sink(kSilence.data(), static_cast<std::size_t>(n));
    g_card.samples_emitted += n;
  }
}

}  // namespace

void Reset(bool card_present, AudioSink sink) {
  g_card = CardState{};
  g_card.present = card_present;
  g_card.sink = std::move(sink);
}

void RunUntil(int64_t units) { EmitSilenceUntil(SampleAt(units)); }

}  // namespace headless::virtual_card

// Until the module player arrives the virtual card reports no card.
int PlayerInit() { return 0; }
void PlayerLoad(const char*) {}
void PlayerStart(bool) {}
void PlayerStop() {}
void PlayerSetVolume(int) {}
void PlayerGetStatus(uint8_t status[8]) { std::fill(status, status + 8, uint8_t{0}); }

}  // namespace platform
