// The capture tool's system calls on Windows. Paths are in the program's
// code page (UTF-8 by its manifest); files are written in binary mode.
#define _CRT_RAND_S  // rand_s: the temporary names from the system's generator
#include <windows.h>
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "platform/win32/win32.h"
#include "system.h"

namespace capture::sys {

const char* const kSeparators = "/\\";

int MakeDirectory(const std::string& path) { return ::_mkdir(path.c_str()) == 0 ? 0 : errno; }

int OpenTruncated(const std::string& path) {
  const int fd = ::_open(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
                         _S_IREAD | _S_IWRITE);
  return fd >= 0 ? fd : -errno;
}

int CreateTemporary(std::string& name, int suffix) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  const std::size_t at = name.size() - static_cast<std::size_t>(suffix) - 6;
  for (int attempt = 0; attempt < 100; ++attempt) {
    for (std::size_t i = 0; i < 6; ++i) {
      unsigned int r = 0;
      (void)rand_s(&r);
      name[at + i] = kLetters[r % (sizeof kLetters - 1)];
    }
    // Shared for deletion: it is renamed into place while it is open (and
    // while the encoder holds it too).
    const HANDLE h = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                 nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      const int err = platform::win32::ErrnoFor(GetLastError());
      if (err == EEXIST) continue;
      return -err;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDWR | _O_BINARY);
    if (fd < 0) {
      CloseHandle(h);
      ::DeleteFileA(name.c_str());  // just made, surely ours
      return -EMFILE;
    }
    return fd;
  }
  return -EEXIST;
}

int CommitFile(int fd, const std::string& from, const std::string& to) {
  if (::_commit(fd) != 0) return errno;
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0
             ? 0
             : platform::win32::ErrnoFor(GetLastError());
}

// A console on standard error gets the progress line, drawn with the
// terminal sequences the console understands once asked to.
int TerminalColumns() {
  const HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (h == INVALID_HANDLE_VALUE || h == nullptr || GetConsoleScreenBufferInfo(h, &info) == 0) return 0;
  static const bool virtual_terminal = [h] {
    DWORD mode = 0;
    return GetConsoleMode(h, &mode) != 0 &&
           SetConsoleMode(h, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
  }();
  (void)virtual_terminal;
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  return columns > 0 ? columns : 80;
}

// An exit code as Windows gives it.
bool Succeeded(int status) { return status == 0; }

std::string DescribeEnding(int status) {
  if (status == -1) return "it could not be waited for";  // ended by us, or lost
  return "it ended with exit code " + std::to_string(static_cast<unsigned int>(status));
}

// ffmpeg's fd protocol (ffmpeg 6.1 on): the descriptor it inherited, seekable
// when it is a file. A pipe: URL could not seek; a descriptor keeps the
// user's file name out of ffmpeg's arguments, as on Linux.
const char* const kEncoderOutput = "fd:";
const char* const kEncoderOutputFd = "5";

}  // namespace capture::sys
