/*
 * Plays the module from a temporary file and later fades it out over 64 steps of 20 ms, about 1.3
 * seconds. Start and stop share the card number and file name in the show's state, so StartMusic
 * must run first.
 */
#include "music/music.h"

#include "assets/assets.h"
#include "platform/platform.h"
#include "show/context.h"

namespace music {

void StartMusic() {
  State& state = show::g_show.music;
  state.card = platform::PlayerInit();
  if (state.card == 0) {
    platform::ConsoleLine("No sound card detected.");
    return;
  }
  platform::ConsoleLine("Sound card detected successfully.");
  // Keeps the name actually used, which may differ from the one requested, so that StopMusic
  // deletes the right file.
  state.file = platform::WriteNewFile(kModuleFileName, assets::MusicModule, assets::kMusicModuleBytes);
  platform::PlayerLoad(state.file, assets::MusicRestartPosition());
  platform::PlayerSetVolume(63);
  platform::PlayerStart(true);
}

void ReadMusicStatus(uint8_t status[8]) { platform::PlayerGetStatus(status); }

void StopMusic() {
  const State& state = show::g_show.music;
  if (state.card == 0) return;
  // The first step sets 63 again, so the level holds for 20 ms before it falls.
  for (int volume = 63; volume >= 0; --volume) {
    platform::Delay(20);
    platform::PlayerSetVolume(volume);
  }
  platform::PlayerStop();
  platform::DeleteFile(state.file);
}

}  // namespace music
