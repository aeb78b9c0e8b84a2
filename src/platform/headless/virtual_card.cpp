#include "platform/headless/virtual_card.h"

#include <algorithm>
#include <array>

#include "platform/level_history.h"
#include "platform/mod_player.h"
#include "platform/platform.h"
#include "platform/show_clock.h"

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
  show_clock::TickSchedule ticks;
  int64_t next_tick = 0;  // the number of the next tick to process while playing
  LevelHistory heard;
  // Rendered sound not yet handed out: it plays on after the tick's moment.
  std::array<int16_t, 2 * kPendingFrames> pending{};
  int pending_frames = 0;
  int pending_read = 0;
};

CardState g_card;
ModPlayer g_player;

int64_t SampleAt(int64_t units) { return show_clock::FramesIn(units, kSampleRate); }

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
  while (g_player.Playing() && g_card.next_tick <= g_card.ticks.LastTickAt(units)) {
    // Keep the unplayed rest at the front, then add this tick behind it.
    std::copy_n(g_card.pending.data() + 2 * g_card.pending_read, 2 * g_card.pending_frames, g_card.pending.data());
    g_card.pending_read = 0;
    if (g_card.pending_frames + ModPlayer::kMaxTickFrames > kPendingFrames) g_card.pending_frames = 0;
    const int frames = g_player.RenderTick(g_card.pending.data() + 2 * g_card.pending_frames);
    g_card.pending_frames += frames;
    uint8_t levels[8];
    g_player.Levels(levels);
    g_card.heard.Record(g_card.ticks.TimeOf(g_card.next_tick), levels);
    ++g_card.next_tick;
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
  return kStereoCard;
}

void PlayerLoad(const char* file_name, int restart) {
  if (g_card.initialised) g_player.Load(file_name, restart);
}

void PlayerStart(bool repeat) {
  if (!g_card.initialised) return;
  RunUntil(g_card.now);
  g_player.Start(repeat);
  g_card.ticks.Start(g_card.now);
  g_card.next_tick = 0;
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
  // Every tick at or before now has been processed.
  if (!g_card.heard.HeardAt(g_card.now, status)) std::fill(status, status + 8, uint8_t{0});
}

}  // namespace platform
