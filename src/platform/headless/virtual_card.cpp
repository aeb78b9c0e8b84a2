#include "platform/headless/virtual_card.h"

#include <algorithm>
#include <array>

#include "platform/headless/virtual_time.h"
#include "platform/mod_player.h"
#include "platform/platform.h"

namespace platform {

namespace headless::virtual_card {

namespace {

constexpr int64_t kSampleRate = ModPlayer::kRate;
constexpr int kPendingFrames = 4 * ModPlayer::kMaxTickFrames;

struct CardState {
  bool present = false;
  bool initialised = false;
  AudioSink sink;
  int64_t now = 0;  // the virtual time last passed to RunUntil
  int64_t samples_emitted = 0;
  int64_t next_tick = 0;  // virtual time of the next tick while playing
  // Rendered sound not yet handed out: it plays on after the tick's moment.
  std::array<int16_t, 2 * kPendingFrames> pending{};
  int pending_frames = 0;
  int pending_read = 0;
};

CardState g_card;
ModPlayer g_player;

int64_t SampleAt(int64_t units) { return units * kSampleRate / kUnitsPerSecond; }

void Emit(int64_t until_sample) {
  static const std::array<int16_t, 2 * 1024> kSilence{};
  while (g_card.samples_emitted < until_sample) {
    const int64_t want = until_sample - g_card.samples_emitted;
    const int16_t* data = kSilence.data();
    int64_t n = std::min<int64_t>(want, 1024);
    if (g_card.pending_frames > 0) {
      n = std::min<int64_t>(want, g_card.pending_frames);
      data = g_card.pending.data() + 2 * g_card.pending_read;
    }
    if (g_card.sink) g_card.sink(data, static_cast<std::size_t>(n));
    if (g_card.pending_frames > 0) {
      g_card.pending_read += static_cast<int>(n);
      g_card.pending_frames -= static_cast<int>(n);
    }
    g_card.samples_emitted += n;
  }
}

void RenderTicksUntil(int64_t units) {
  while (g_player.Playing() && g_card.next_tick <= units) {
    // Keep the unplayed rest at the front, then add this tick behind it.
    std::copy_n(g_card.pending.data() + 2 * g_card.pending_read, 2 * g_card.pending_frames, g_card.pending.data());
    g_card.pending_read = 0;
    if (g_card.pending_frames + ModPlayer::kMaxTickFrames > kPendingFrames) g_card.pending_frames = 0;
    const int frames = g_player.RenderTick(g_card.pending.data() + 2 * g_card.pending_frames);
    g_card.pending_frames += frames;
    g_card.next_tick += kUnitsPerTick;
  }
}

void Shutdown() {
  g_player.Release();
  g_card.initialised = false;
}

}  // namespace

void Reset(bool card_present, AudioSink sink) {
  g_player.Release();
  g_card = CardState{};
  g_card.present = card_present;
  g_card.sink = std::move(sink);
}

void RunUntil(int64_t units) {
  g_card.now = units;
  RenderTicksUntil(units);
  Emit(SampleAt(units));
}

}  // namespace headless::virtual_card

using namespace headless::virtual_card;

int PlayerInit() {
  if (!g_card.present) return 0;
  if (!g_card.initialised) {
    g_card.initialised = true;
    AtTermination(Shutdown);
  }
  return 3;  // a 44.1 kHz stereo card
}

void PlayerLoad(const char* file_name, int restart) {
  if (g_card.initialised) g_player.Load(file_name, restart);
}

void PlayerStart(bool repeat) {
  if (!g_card.initialised) return;
  RunUntil(g_card.now);
  g_player.Start(repeat);
  g_card.next_tick = g_card.now;
  RunUntil(g_card.now);  // tick 0 is processed at the moment of the start
}

void PlayerStop() {
  if (!g_card.initialised) return;
  RunUntil(g_card.now);
  g_player.Stop();
  g_card.pending_frames = 0;  // silence from the moment of the stop
}

void PlayerSetVolume(int volume) {
  if (!g_card.initialised) return;
  RunUntil(g_card.now);
  g_player.SetVolume(volume);
}

void PlayerGetStatus(uint8_t status[8]) {
  if (!g_card.initialised) {
    std::fill(status, status + 8, uint8_t{0});
    return;
  }
  RunUntil(g_card.now);
  g_player.Levels(status);
}

}  // namespace platform
