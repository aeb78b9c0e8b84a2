/*
 * Installs the signal handlers first, then hands the capture's result to platform::EndProgram.
 */
#include "capture.h"
#include "platform/program.h"

int main(int argc, char** argv) {
  platform::InstallSignalHandlers();
  return platform::EndProgram(capture::CaptureMain(argc, argv));
}
