#pragma once
// Between the shared ending code (ending.cpp) and each system's form of the
// console, the files and the signals (files.cpp and lifecycle.cpp, or
// win32/): what the shared code asks of the system.
#include <string_view>

namespace platform::system {

// Standard output was closed when the program started: console writes fail
// as on a closed handle.
bool ConsoleClosed();
// Removes the files still registered that are still the program's own; the
// module file's removal is a trace event.
void RemoveRegisteredFiles();
// The signal (or console event) that ends the show, 0 while none arrived.
int PendingSignal();
// After the clean-up: ends the process as that signal would, so that the
// parent sees what ended it.
void EndBySignal(int signal_number);
// From the end of main on: a signal that ends the show ends the process by
// itself, with nothing left to clean up.
void RestoreDefaultEndings();

}  // namespace platform::system

namespace platform {

// "PROGRAM: what NAME: reason (run-time error N)", the failure of a file operation.
[[noreturn]] void FailFile(int err, std::string_view what, std::string_view name);
// The file at `name` is no longer the one the program made.
[[noreturn]] void FailReplaced(std::string_view name);

}  // namespace platform
