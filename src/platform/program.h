#pragma once
// The program's entry: every executable runs the intro through RunProgram,
// which turns every way of ending into an exit code or a re-raised signal.
#include <cstddef>
#include <functional>
#include <string_view>

namespace platform {

// Writes all `size` bytes to descriptor `fd`, again after an interruption;
// returns 0 or the errno value of the failure (EIO for a write of nothing).
int WriteAll(int fd, const void* data, std::size_t size);
inline int WriteAll(int fd, std::string_view text) { return WriteAll(fd, text.data(), text.size()); }

// The first thing a program does: standard descriptors protected
// (ProtectStandardDescriptors) and the handlers installed of every signal
// that ends the show; crash signals only remove the module file.
void InstallSignalHandlers();

// Runs `body` (the intro) and returns its exit code; on a signal, cleans up
// and raises it again with its default action.
int RunProgram(const std::function<void()>& body);

// The last step of main: returns `code`, unless a terminating signal arrived
// since the show ended (or before it began); then that signal ends the
// program. From here on, signals have their default actions again.
int EndProgram(int code);

// Throws Interrupted when a terminating signal has arrived: every wait
// calls it (the backends', the capture tool's), so that a signal ends the
// show at once.
void CheckSignal();

// Runs the termination hooks and removes every file still registered; safe
// to call more than once.
void RunTermination();

// Removes the files still registered, with async-signal-safe calls only (a
// crash signal's handler).
void RemoveFilesFromSignal();

// Registers a file the program has just created (open on `fd`) whose contents
// are still being written, to be removed on every way of ending, crash
// signals included, while `path` still names it; until ReleaseFile(path).
// It is known by its device and inode, so `fd` must stay open until then:
// while it is open, no other file can be given that inode. False when it
// cannot be registered (the path is too long, or no room).
bool RemoveOnEveryEnding(const char* path, int fd);
// Done with such a file: removed now (while `path` still names it), or,
// without `remove`, kept (it is finished, or was renamed).
void ReleaseFile(const char* path, bool remove);

// Any of descriptors 0 to 2 that is closed gets /dev/null opened on it, so
// that no later file or socket takes its number; a closed standard output
// still fails the first console write as a closed handle.
void ProtectStandardDescriptors();

}  // namespace platform
