/*
 * Installs signal handlers before CaptureMain runs, whose result becomes the exit status.
 */
#include "capture.h"
#include "platform/program.h"

int main(int argc, char** argv) {
  platform::InstallSignalHandlers();
  return capture::CaptureMain(argc, argv);
}
