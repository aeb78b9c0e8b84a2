#pragma once
// The program's entry: every executable runs the intro through RunProgram,
// which turns every way of ending into an exit code or a re-raised signal.
#include <functional>

namespace platform {

// The first thing a program does: standard descriptors protected
// (ProtectStandardDescriptors) and the handlers installed of every signal
// that ends the show; crash signals only remove the module file.
void InstallSignalHandlers();

// Runs `body` (the intro) and returns its exit code; on a signal, cleans up
// and raises it again with its default action.
int RunProgram(const std::function<void()>& body);

// Runs the termination hooks and removes every file still registered; safe
// to call more than once.
void RunTermination();

// Removes the files still registered, with async-signal-safe calls only (a
// crash signal's handler).
void RemoveFilesFromSignal();

// Any of descriptors 0 to 2 that is closed gets /dev/null opened on it, so
// that no later file or socket takes its number; a closed standard output
// still fails the first console write as a closed handle.
void ProtectStandardDescriptors();

}  // namespace platform
