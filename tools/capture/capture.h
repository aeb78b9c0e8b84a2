#pragma once

namespace capture {

// The whole command line of vorka-capture; returns its exit code.
int CaptureMain(int argc, char** argv);

}  // namespace capture
