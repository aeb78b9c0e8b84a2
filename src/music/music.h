#pragma once
// Starting, observing and stopping the music through the module player. The
// player loads modules only from a file, so the stored module is written to
// "vorka.mod" in the current directory while it plays (or beside it under a
// unique name when that name is taken).
#include <cstdint>

namespace music {

constexpr const char* kModuleFileName = "vorka.mod";

void StartMusic();
void ReadMusicStatus(uint8_t status[8]);
void StopMusic();

}  // namespace music
