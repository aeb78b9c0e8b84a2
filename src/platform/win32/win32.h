#pragma once
// What the Windows platform files share among themselves.
#include <windows.h>
// platform::DeleteFile is ours, not the macro for DeleteFileA.
#undef DeleteFile

namespace platform::win32 {

// The errno value that stands for a Win32 error code, for the run-time
// error codes and messages the program shares with Linux.
int ErrnoFor(unsigned long error);

// Set when Ctrl+C, Ctrl+Break or a console close arrived: the waits wake on
// it at once.
HANDLE EndingEvent();

}  // namespace platform::win32
