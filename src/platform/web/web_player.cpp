// The page's sound card. libxmp renders the song one tick at a time on the
// main thread, a little ahead of the show, and the page hands each tick to
// an AudioWorklet (or a ScriptProcessorNode) that plays the ticks on the
// stream's own frame count. The show clock is anchored to the moment the
// stream's first frame is heard (the page subtracts the output latency the
// AudioContext reports), so the tick the show clock names is the tick being
// heard: the level block read at show time t is the one after every tick at
// or before t, exactly as in the capture tool.
#include <emscripten.h>

#include <algorithm>
#include <cstring>

#include "platform/mod_player.h"
#include "platform/platform.h"
#include "platform/web/web.h"

EM_JS(int, vorka_audio_open, (), { return VorkaPage.audioOpen() ? 1 : 0; });
EM_JS(void, vorka_audio_begin, (), { VorkaPage.audioBegin(); });
EM_JS(void, vorka_audio_tick, (const int16_t* frames, int count, double first_frame, int volume), {
  VorkaPage.audioTick(HEAP16.subarray(frames >> 1, (frames >> 1) + 2 * count), first_frame, volume);
});
EM_JS(void, vorka_audio_volume, (double from_frame, int volume), { VorkaPage.audioVolume(from_frame, volume); });
EM_JS(void, vorka_audio_stop, (double at_frame), { VorkaPage.audioStop(at_frame); });

namespace platform {

namespace {

// Sound rendered ahead of the show: the page's main thread may stall this
// long without the sound running dry.
constexpr int64_t kLeadUnits = 200 * web::kUnitsPerMs;
constexpr int kRing = 64;  // ticks kept for their levels, well beyond the lead

struct TickRecord {
  int64_t first_frame;  // in the stream, counted from PlayerStart
  uint8_t levels[8];
};

struct WebAudio {
  bool open = false;     // the page has Web Audio
  bool started = false;  // ticks count from start_units
  bool stopped = false;
  int64_t start_units = 0;
  int64_t stop_tick = 0;  // the last tick at or before PlayerStop
  int64_t ticks = 0;      // rendered so far
  int64_t frames = 0;
  int volume = 64;
  ModPlayer player;
  int16_t tick[2 * ModPlayer::kMaxTickFrames];
  TickRecord ring[kRing];
};

WebAudio g_audio;

// The index of the last tick at or before show time `units` (-1 before the first).
int64_t TickAt(int64_t units) {
  if (units < g_audio.start_units) return -1;
  return (units - g_audio.start_units) / web::kUnitsPerTick;
}

int64_t FrameAt(int64_t units) {
  return std::max<int64_t>(0, (units - g_audio.start_units) * ModPlayer::kRate / web::kUnitsPerSecond);
}

// Renders every tick up to and including tick `last`.
void RenderThrough(int64_t last) {
  while (g_audio.started && !g_audio.stopped && g_audio.ticks <= last && g_audio.player.Playing()) {
    const int n = g_audio.player.RenderTick(g_audio.tick);
    if (n == 0) break;
    TickRecord& r = g_audio.ring[g_audio.ticks % kRing];
    r.first_frame = g_audio.frames;
    g_audio.player.Levels(r.levels);
    vorka_audio_tick(g_audio.tick, n, static_cast<double>(g_audio.frames), g_audio.volume);
    g_audio.frames += n;
    ++g_audio.ticks;
  }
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
  RenderThrough(TickAt(std::max(ShowTime(), RealTime()) + kLeadUnits));
}

void ResetAudio() {
  g_audio.player.Release();
  g_audio.open = false;
  g_audio.started = false;
  g_audio.stopped = false;
  g_audio.ticks = 0;
  g_audio.frames = 0;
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
  g_audio.start_units = web::ShowTime();
  g_audio.ticks = 0;
  g_audio.frames = 0;
  vorka_audio_begin();
  web::PumpAudio();
}

void PlayerStop() {
  if (!g_audio.started || g_audio.stopped) return;
  // Silence from this moment: the ticks rendered ahead are dropped.
  const int64_t now = web::ShowTime();
  RenderThrough(TickAt(now));
  g_audio.stop_tick = TickAt(now);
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
      vorka_audio_volume(static_cast<double>(g_audio.ring[next % kRing].first_frame), volume);
    }
  }
  g_audio.volume = volume;
  g_audio.player.SetVolume(volume);
}

void PlayerGetStatus(uint8_t status[8]) {
  std::fill(status, status + 8, uint8_t{0});
  if (!g_audio.started) return;
  int64_t m = TickAt(web::ShowTime());
  if (g_audio.stopped) m = std::min(m, g_audio.stop_tick);
  RenderThrough(m);
  m = std::min(m, g_audio.ticks - 1);
  if (m < 0) return;
  std::memcpy(status, g_audio.ring[m % kRing].levels, 8);
}

}  // namespace platform
