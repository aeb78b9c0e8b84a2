// The size build's stored data: the arrays the intro reads, filled from the
// packed stream the asset step wrote, before anything of the program runs.
#include <unistd.h>

#include "assets/packed/unpack.h"
#include "assets/stored_data.h"
#include "platform/platform.h"

namespace assets::stored {

uint8_t kPalette[platform::kPaletteBytes];
uint8_t kPictureBlock[kPictureBlockBytes];
uint8_t kCreditsText[kCreditLines][kCreditWidth + 1];
float kCubeEdgePoints[kCubePoints][3];
uint8_t kMusicModule[kMusicModuleBytes];

void UnpackStoredData() {
  // The pieces in the order the asset step packs them; the cube's points
  // travel as signed bytes.
  int8_t cube[kCubePoints][3];
  const packed::Piece pieces[] = {{kPalette, sizeof kPalette},
                                  {kPictureBlock, sizeof kPictureBlock},
                                  {&kCreditsText[0][0], sizeof kCreditsText},
                                  {kMusicModule, sizeof kMusicModule},
                                  {reinterpret_cast<uint8_t*>(&cube[0][0]), sizeof cube}};
  if (!packed::Unpack(kPacked, sizeof kPacked, pieces, 5)) {
    // Nothing of the program runs yet: no console, no clean-up to do.
    static const char kLine[] = "vorka: the stored data is damaged\n";
    (void)!::write(2, kLine, sizeof kLine - 1);
    ::_exit(70);
  }
  for (int k = 0; k < kCubePoints; ++k) {
    for (int c = 0; c < 3; ++c) kCubeEdgePoints[k][c] = cube[k][c];
  }
}

namespace {

// Before anything of the program runs: every reader finds the data in place.
__attribute__((constructor(101))) void UnpackAtStart() { UnpackStoredData(); }

}  // namespace

}  // namespace assets::stored
