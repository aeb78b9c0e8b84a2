#include "music/music.h"

#include "assets/assets.h"
#include "platform/platform.h"

namespace music {

namespace {

struct State {
  int card;  // the player's card number; 0 when none is in use
};

State g_music{};

}  // namespace

void Reset() { g_music = State{}; }

void StartMusic() {
  g_music.card = platform::PlayerInit();
  if (g_music.card == 0) {
    platform::ConsoleLine("No sound card detected.");
    return;
  }
  platform::ConsoleLine("Sound card detected successfully.");
  platform::WriteWholeFile(kModuleFileName, assets::MusicModule, assets::kMusicModuleBytes);
  platform::PlayerLoad(kModuleFileName, assets::MusicRestartPosition());
  platform::PlayerSetVolume(63);
  platform::PlayerStart(true);
}

void ReadMusicStatus(uint8_t status[8]) { platform::PlayerGetStatus(status); }

void StopMusic() {
  if (g_music.card == 0) return;
  // The first step sets 63 again, so the level holds for 20 ms before it falls.
  for (int volume = 63; volume >= 0; --volume) {
    platform::Delay(20);
    platform::PlayerSetVolume(volume);
  }
  platform::PlayerStop();
  platform::DeleteFile(kModuleFileName);
}

}  // namespace music
