// The real sound card: an SDL audio device whose callback renders the song
// tick by tick. A card counts as detected when the device opens.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/level_history.h"
#include "platform/mod_player.h"
#include "platform/platform.h"
#include "platform/sdl/quiet_stderr.h"
#include "platform/sdl/start.h"

namespace platform {

namespace {

struct Audio {
  SDL_AudioDeviceID device = 0;
  int buffer_frames = 0;  // the device's buffer, as SDL reports it
  ModPlayer player;
  // Touched by the callback thread only.
  int16_t tick[2 * ModPlayer::kMaxTickFrames] = {};
  int tick_frames = 0;
  int tick_read = 0;
  int64_t written = 0;
  LevelHistory levels;  // by the output frame at which each tick begins
  // Read by the main thread without a lock.
  std::atomic<uint8_t> heard[8] = {};
};

// All zero at rest: it lies in zeroed memory and needs no start-up code.
constinit Audio g_audio;

// The device plays the buffer before the one being filled, so what is heard
// now began one buffer before everything handed over so far.
void PublishHeardLevels(int64_t written_before) {
  uint8_t levels[8];
  if (!g_audio.levels.HeardAt(written_before - g_audio.buffer_frames, levels)) return;
  for (int c = 0; c < 8; ++c) g_audio.heard[c].store(levels[c], std::memory_order_relaxed);
}

void Callback(void*, Uint8* stream, int len) {
  auto* out = reinterpret_cast<int16_t*>(stream);
  int frames = len / 4;
  PublishHeardLevels(g_audio.written);
  while (frames > 0) {
    if (g_audio.tick_read == g_audio.tick_frames) {
      const int n = g_audio.player.RenderTick(g_audio.tick);
      if (n == 0) {
        std::memset(out, 0, static_cast<size_t>(frames) * 4);
        g_audio.written += frames;
        return;
      }
      g_audio.tick_frames = n;
      g_audio.tick_read = 0;
      uint8_t levels[8];
      g_audio.player.Levels(levels);
      g_audio.levels.Record(g_audio.written, levels);
    }
    const int n = std::min(frames, g_audio.tick_frames - g_audio.tick_read);
    std::memcpy(out, g_audio.tick + 2 * g_audio.tick_read, static_cast<size_t>(n) * 4);
    out += 2 * n;
    frames -= n;
    g_audio.tick_read += n;
    g_audio.written += n;
  }
}

void Shutdown() {
  if (g_audio.device != 0) SDL_CloseAudioDevice(g_audio.device);
  g_audio.device = 0;
  g_audio.player.Release();
  if (SDL_WasInit(SDL_INIT_AUDIO) != 0) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

class AudioLock {
 public:
  AudioLock() { SDL_LockAudioDevice(g_audio.device); }
  ~AudioLock() { SDL_UnlockAudioDevice(g_audio.device); }
  AudioLock(const AudioLock&) = delete;
  AudioLock& operator=(const AudioLock&) = delete;
};

}  // namespace

int PlayerInit() {
  if (sdl::Start().no_sound) return 0;  // asked to play silently
#ifndef VORKA_SIZE_BUILD
  if (g_audio.device != 0) {
    // A later show of a loop: the device stays open for the whole process,
    // and only the song starts afresh.
    AudioLock lock;
    g_audio.tick_frames = g_audio.tick_read = 0;
    g_audio.levels.Clear();
    for (auto& level : g_audio.heard) level.store(0, std::memory_order_relaxed);
    return 3;
  }
#endif
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  {
    QuietStderr quiet;
    // Without a descriptor to spare, no device could open either; and the
    // libraries must not speak.
    if (quiet.error() != 0 || SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 0;
    SDL_AudioSpec want{};
    SDL_AudioSpec have{};
    want.freq = ModPlayer::kRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 512;  // about 12 ms: the level bars stay on the beat
    want.callback = Callback;
    g_audio.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (g_audio.device == 0) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return 0;
    }
    g_audio.buffer_frames = have.samples;
  }
  for (auto& level : g_audio.heard) level.store(0, std::memory_order_relaxed);
  AtTermination(Shutdown);
  SDL_PauseAudioDevice(g_audio.device, 0);
  return kStereoCard;
}

void PlayerLoad(const char* file_name, int restart) {
  if (g_audio.device == 0) return;
  AudioLock lock;
  g_audio.player.Load(file_name, restart);
}

void PlayerStart(bool repeat) {
  if (g_audio.device == 0) return;
  AudioLock lock;
  g_audio.player.Start(repeat);
}

void PlayerStop() {
  if (g_audio.device == 0) return;
  AudioLock lock;
  g_audio.player.Stop();
}

void PlayerSetVolume(int volume) {
  if (g_audio.device == 0) return;
  g_audio.player.SetVolume(volume);
}

void PlayerGetStatus(uint8_t status[8]) {
  for (int c = 0; c < 8; ++c) {
    status[c] = g_audio.device == 0 ? 0 : g_audio.heard[c].load(std::memory_order_relaxed);
  }
}

}  // namespace platform
