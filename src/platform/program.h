#pragma once
// The program's entry: every executable runs the intro through RunProgram,
// which turns every way of ending into an exit code or a re-raised signal.
#include <functional>

namespace platform {

// Installs the handlers of the signals that end the show.
void InstallSignalHandlers();

// Runs `body` (the intro) and returns its exit code; on a signal, cleans up
// and raises it again with its default action.
int RunProgram(const std::function<void()>& body);

// Runs the termination hooks and removes every file still registered; safe
// to call more than once.
void RunTermination();

}  // namespace platform
