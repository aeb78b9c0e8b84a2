// vorka: the intro in a window. Reads no command line and no file.
#include "platform/program.h"
#include "sequencer/sequencer.h"

int main() {
  platform::InstallSignalHandlers();
  return platform::RunProgram([] {
    sequencer::ResetAll();
    sequencer::RunIntro();
  });
}
