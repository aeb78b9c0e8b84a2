// The page's sound card. libxmp renders the song one tick at a time on the
// main thread, a little ahead of the show, and the page hands the ticks, a
// few at a time, to an AudioWorklet (or a ScriptProcessorNode) that plays
// them on the stream's own frame count. The card is there when the sound
// output really runs (the page waits for it, a little, at PlayerInit). The show clock is anchored to the moment the
// stream's first frame is heard (the page subtracts the output latency the
// AudioContext reports), so the tick the show clock names is the tick being
// heard: the level block read at show time t is the one after every tick at
// or before t, exactly as in the capture tool.
#include <emscripten.h>

#include <algorithm>
#include <cstring>

#include "platform/level_history.h"
#include "platform/mod_player.h"
#include "platform/platform.h"
#include "platform/web/web.h"

// Waits until the page knows whether its sound output runs: 1 when it does.
EM_JS(int, vorka_audio_open, (), {
  return Asyncify.handleSleep(function(wakeUp) { VorkaPage.audioOpen(wakeUp); });
});
EM_JS(void, vorka_audio_begin, (), { VorkaPage.audioBegin(); });
EM_JS(void, vorka_audio_tick, (const int16_t* frames, int count, double first_frame, int volume), {
  VorkaPage.audioTick(frames >> 1, count, first_frame, volume);
});
// Sends the ticks handed over since the last time, in one message.
EM_JS(void, vorka_audio_flush, (), { VorkaPage.audioFlush(); });
EM_JS(void, vorka_audio_volume, (double from_frame, int volume), { VorkaPage.audioVolume(from_frame, volume); });
EM_JS(void, vorka_audio_stop, (double at_frame), { VorkaPage.audioStop(at_frame); });

namespace platform {

namespace {

// Sound rendered ahead of the show: the page's main thread may stall this
// long without the sound running dry. It is topped up when less than the
// refill mark is left, so that the ticks travel a few to a message.
constexpr int64_t kLeadUnits = 240 * web::kUnitsPerMs;
constexpr int64_t kRefillUnits = 120 * web::kUnitsPerMs;
constexpr int kRing = LevelHistory::kTicks;  // ticks kept, well beyond the lead

struct WebAudio {
  bool open = false;     // the page has Web Audio
  bool started = false;  // ticks count from start_units
  bool stopped = false;
  show_clock::TickSchedule schedule;
  int64_t stop_units = 0;  // the show time of PlayerStop
  int64_t ticks = 0;      // rendered so far
  int64_t frames = 0;
  int volume = 64;
  ModPlayer player;
  int16_t tick[2 * ModPlayer::kMaxTickFrames];
  LevelHistory heard;            // by each tick's show time
  int64_t first_frame[kRing];    // each tick's place in the stream, counted from PlayerStart
};

WebAudio g_audio;

// The index of the last tick at or before show time `units` (-1 before the first).
int64_t TickAt(int64_t units) { return g_audio.schedule.LastTickAt(units); }

int64_t FrameAt(int64_t units) {
  return std::max<int64_t>(0, show_clock::FramesIn(units - g_audio.schedule.StartTime(), ModPlayer::kRate));
}

// Renders every tick up to and including tick `last`, and sends them.
void RenderThrough(int64_t last) {
  bool sent = false;
  while (g_audio.started && !g_audio.stopped && g_audio.ticks <= last && g_audio.player.Playing()) {
    const int n = g_audio.player.RenderTick(g_audio.tick);
    if (n == 0) break;
    uint8_t levels[8];
    g_audio.player.Levels(levels);
    g_audio.heard.Record(g_audio.schedule.TimeOf(g_audio.ticks), levels);
    g_audio.first_frame[g_audio.ticks % kRing] = g_audio.frames;
    vorka_audio_tick(g_audio.tick, n, static_cast<double>(g_audio.frames), g_audio.volume);
    sent = true;
    g_audio.frames += n;
    ++g_audio.ticks;
  }
  if (sent) vorka_audio_flush();
}

void Shutdown() {
  if (g_audio.started && !g_audio.stopped) vorka_audio_stop(static_cast<double>(FrameAt(web::ShowTime())));
  g_audio.player.Release();
  g_audio.started = false;
}

}  // namespace

namespace web {

void PumpAudio() {
  if (!g_audio.started || g_audio.stopped) return;
  const int64_t now = std::max(ShowTime(), RealTime());
  if (g_audio.schedule.TimeOf(g_audio.ticks) > now + kRefillUnits) return;
  RenderThrough(TickAt(now + kLeadUnits));
}

void ResetAudio() {
  g_audio.player.Release();
  g_audio.open = false;
  g_audio.started = false;
  g_audio.stopped = false;
  g_audio.ticks = 0;
  g_audio.frames = 0;
  g_audio.heard.Clear();
  g_audio.volume = 64;
  g_audio.player.SetVolume(64);
}

}  // namespace web

int PlayerInit() {
  if (vorka_audio_open() == 0) return 0;
  if (!g_audio.open) {
    g_audio.open = true;
    AtTermination(Shutdown);
  }
  return kStereoCard;
}

void PlayerLoad(const char* file_name, int restart) {
  if (g_audio.open) g_audio.player.Load(file_name, restart);
}

void PlayerStart(bool repeat) {
  if (!g_audio.open) return;
  g_audio.player.Start(repeat);
  if (!g_audio.player.Playing()) return;
  g_audio.started = true;
  g_audio.stopped = false;
  g_audio.schedule.Start(web::ShowTime());
  g_audio.ticks = 0;
  g_audio.frames = 0;
  g_audio.heard.Clear();
  vorka_audio_begin();
  web::PumpAudio();
}

void PlayerStop() {
  if (!g_audio.started || g_audio.stopped) return;
  // Silence from this moment: the ticks rendered ahead are dropped.
  const int64_t now = web::ShowTime();
  RenderThrough(TickAt(now));
  g_audio.stop_units = now;
  vorka_audio_stop(static_cast<double>(FrameAt(now)));
  g_audio.player.Stop();
  g_audio.stopped = true;
}

void PlayerSetVolume(int volume) {
  if (!g_audio.open) return;
  volume = std::clamp(volume, 0, 64);
  if (g_audio.started && !g_audio.stopped) {
    // It applies from the next tick; the ticks already rendered ahead of the
    // show get it in the page, as a gain from that tick's first frame.
    const int64_t next = TickAt(web::ShowTime()) + 1;
    RenderThrough(next - 1);
    if (next < g_audio.ticks) {
      vorka_audio_volume(static_cast<double>(g_audio.first_frame[next % kRing]), volume);
    }
  }
  g_audio.volume = volume;
  g_audio.player.SetVolume(volume);
}

void PlayerGetStatus(uint8_t status[8]) {
  std::fill(status, status + 8, uint8_t{0});
  if (!g_audio.started) return;
  // The levels stand still from the stop on, as the sound does.
  const int64_t at = g_audio.stopped ? std::min(web::ShowTime(), g_audio.stop_units) : web::ShowTime();
  RenderThrough(TickAt(at));
  g_audio.heard.HeardAt(at, status);
}

}  // namespace platform
