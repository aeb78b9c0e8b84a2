#include "music/music.h"

#include "assets/assets.h"
#include "platform/platform.h"

namespace music {

namespace {

struct State {
  int card;          // the player's card number; 0 when none is in use
  const char* file;  // the module file's name as made (another may own "vorka.mod")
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
  g_music.file = platform::WriteNewFile(kModuleFileName, assets::MusicModule, assets::kMusicModuleBytes);
  platform::PlayerLoad(g_music.file, assets::MusicRestartPosition());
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
  platform::DeleteFile(g_music.file);
}

}  // namespace music
