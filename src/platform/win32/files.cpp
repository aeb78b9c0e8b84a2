// Windows: the console's handles and the module file, each step checked, and
// the files that exist only while the intro runs, removed on every way of
// ending. Nothing that is not the program's own is ever replaced or deleted. Paths are
// narrow strings in the program's code page, which its manifest makes UTF-8.
#define _CRT_RAND_S  // rand_s: random names from the system's generator
#include <windows.h>
// First: it takes back the name DeleteFile before platform.h declares it.
#include "platform/win32/win32.h"
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/backend.h"
#include "platform/platform.h"
#include "platform/program.h"
#include "platform/system.h"

namespace platform {

namespace {

// Files that exist only while the intro runs. Each is held open from its
// creation to its removal (sharing reading and deletion), so that its file
// index cannot pass to another file meanwhile; a name still refers to it
// when the file it opens has the same volume serial and file index. (The C
// library's st_ino is always 0 here, so it cannot tell.) Plain arrays: the
// exception filter and the console handler read them too.
constexpr int kMaxLitter = 4;
struct Litter {
  char name[MAX_PATH * 3];  // UTF-8 takes up to three bytes per UTF-16 unit
  HANDLE handle;
  DWORD volume;
  DWORD index_high, index_low;
  bool traced;  // its removal is a trace event (the module file)
  volatile LONG used;
};
Litter g_litter[kMaxLitter]{};

bool g_console_closed = false;

bool Identify(Litter& l) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(l.handle, &info) == 0) return false;
  l.volume = info.dwVolumeSerialNumber;
  l.index_high = info.nFileIndexHigh;
  l.index_low = info.nFileIndexLow;
  return true;
}

// Opens what `l.name` refers to now (a link itself, not its target), for
// deletion. INVALID_HANDLE_VALUE when it is gone or is not ours.
HANDLE OpenIfOurs(const Litter& l) {
  const HANDLE h = CreateFileA(l.name, DELETE | FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return h;
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(h, &info) == 0 || info.dwVolumeSerialNumber != l.volume ||
      info.nFileIndexHigh != l.index_high || info.nFileIndexLow != l.index_low) {
    CloseHandle(h);
    return INVALID_HANDLE_VALUE;
  }
  return h;
}

// Deletion through the very handle that was checked: nothing can slip in
// between the check and the removal. Returns the Win32 error, 0 on success.
DWORD DeleteThrough(HANDLE h) {
  FILE_DISPOSITION_INFO disposition{TRUE};  // DeleteFile: its only member
  const DWORD err = SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition) != 0
                        ? 0
                        : GetLastError();
  CloseHandle(h);
  return err;
}

void Forget(Litter& l) {
  if (InterlockedExchange(&l.used, 0) == 0) return;
  if (l.handle != INVALID_HANDLE_VALUE && l.handle != nullptr) CloseHandle(l.handle);
  l.handle = nullptr;
}

bool RemoveIfOurs(Litter& l) {
  if (l.used == 0) return false;
  const HANDLE h = OpenIfOurs(l);
  const bool removed = h != INVALID_HANDLE_VALUE && DeleteThrough(h) == 0;
  Forget(l);
  return removed;
}

void RemoveLitterAtExit() {
  for (Litter& l : g_litter) RemoveIfOurs(l);
}

Litter* AddLitter(const char* name, HANDLE handle, bool traced) {
  static const bool registered = std::atexit(RemoveLitterAtExit) == 0;
  (void)registered;
  for (Litter& l : g_litter) {
    if (l.used == 0) {
      std::snprintf(l.name, sizeof l.name, "%s", name);
      l.handle = handle;
      if (!Identify(l)) return nullptr;
      l.traced = traced;
      l.used = 1;
      return &l;
    }
  }
  return nullptr;
}

Litter* FindLitter(const char* name) {
  for (Litter& l : g_litter) {
    if (l.used != 0 && std::strcmp(l.name, name) == 0) return &l;
  }
  return nullptr;
}

// "vorka.mod" -> "vorka-XXXXXX.mod" with six random letters and digits.
void UniqueName(const char* name, char* out, std::size_t size) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  const char* dot = std::strrchr(name, '.');
  const std::size_t stem = dot != nullptr ? static_cast<std::size_t>(dot - name) : std::strlen(name);
  char random[7];
  for (int i = 0; i < 6; ++i) {
    unsigned int r = 0;
    if (rand_s(&r) != 0) r = static_cast<unsigned int>(GetTickCount64() * 2654435761u) >> i;
    random[i] = kLetters[r % (sizeof kLetters - 1)];
  }
  random[6] = '\0';
  std::snprintf(out, size, "%.*s-%s%s", static_cast<int>(stem), name, random, dot != nullptr ? dot : "");
}

// Exclusively, never through a link: a name that is taken is left alone.
HANDLE CreateNew(const char* name) {
  // No delete access on the handle held: a reader that does not share
  // deletion (the C library's fopen) can still open the file.
  return CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

}  // namespace

namespace win32 {

int ErrnoFor(unsigned long error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return ENOENT;
    case ERROR_INVALID_NAME:
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW:
      return ENAMETOOLONG;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_CANNOT_MAKE:
      return EACCES;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return EPIPE;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    default:
      return EIO;
  }
}

}  // namespace win32

int WriteAll(int fd, const void* data, std::size_t size) {
  const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (h == INVALID_HANDLE_VALUE || h == reinterpret_cast<HANDLE>(-2)) return EBADF;
  const auto* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD written = 0;
    if (WriteFile(h, p, chunk, &written, nullptr) == 0) return win32::ErrnoFor(GetLastError());
    if (written == 0) return EIO;  // a short write counts as a disk write error
    p += written;
    size -= written;
  }
  return 0;
}

const char* WriteNewFile(const char* name, const uint8_t* data, std::size_t size) {
  char used[96];
  std::snprintf(used, sizeof used, "%s", name);
  HANDLE h = CreateNew(used);
  // A taken name: fresh random names beside it, until one is free.
  for (int attempt = 0; h == INVALID_HANDLE_VALUE && attempt < 100; ++attempt) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
    UniqueName(name, used, sizeof used);
    h = CreateNew(used);
  }
  if (h == INVALID_HANDLE_VALUE) FailFile(win32::ErrnoFor(GetLastError()), "cannot create", name);
  Litter* file = AddLitter(used, h, true);
  if (file == nullptr) {
    // It could not be removed on every way of ending: not made at all.
    CloseHandle(h);
    ::DeleteFileA(used);  // just made, surely ours
    FailFile(EMFILE, "cannot create", name);
  }
  const auto* p = data;
  for (std::size_t left = size; left > 0;) {
    DWORD written = 0;
    const DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
    if (WriteFile(h, p, chunk, &written, nullptr) == 0 || written == 0) {
      const int err = written == 0 && GetLastError() == 0 ? EIO : win32::ErrnoFor(GetLastError());
      FailFile(err, "cannot write", file->name);
    }
    p += written;
    left -= written;
  }
  if (FlushFileBuffers(h) == 0) FailFile(win32::ErrnoFor(GetLastError()), "cannot close", file->name);
  backend::Trace("file-create", file->name);
  return file->name;
}

void DeleteFile(const char* name) {
  Litter* l = FindLitter(name);
  const DWORD attributes = GetFileAttributesA(name);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (l != nullptr) Forget(*l);
    FailFile(win32::ErrnoFor(error), "cannot delete", name);
  }
  const HANDLE h = l != nullptr ? OpenIfOurs(*l) : INVALID_HANDLE_VALUE;
  if (h == INVALID_HANDLE_VALUE) {
    // The viewer put something else there meanwhile: it is not ours to delete.
    if (l != nullptr) Forget(*l);
    FailReplaced(name);
  }
  const DWORD error = DeleteThrough(h);
  Forget(*l);
  if (error != 0) FailFile(win32::ErrnoFor(error), "cannot delete", name);
  backend::Trace("file-delete", name);
}

bool RemoveOnEveryEnding(const char* path, int fd) {
  if (std::strlen(path) >= sizeof(Litter::name) || FindLitter(path) != nullptr) return false;
  HANDLE own = nullptr;
  const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  // A handle of our own: the writer closes its descriptor when it is done.
  if (h == INVALID_HANDLE_VALUE ||
      DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &own, 0, FALSE, DUPLICATE_SAME_ACCESS) == 0) {
    return false;
  }
  if (AddLitter(path, own, false) == nullptr) {
    CloseHandle(own);
    return false;
  }
  return true;
}

#include "platform/registered_files.inc"

void ProtectStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    // -2: the descriptor has no handle (a program started without a console
    // or with a standard handle closed).
    const intptr_t h = _get_osfhandle(fd);
    if (h == -1 || h == -2) {
      const int null = _open("NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
      if (null >= 0 && null != fd) {
        _dup2(null, fd);
        _close(null);
      }
      if (fd == 1) g_console_closed = true;
    }
    // Bytes as they are: no line end gains a carriage return.
    _setmode(fd, _O_BINARY);
  }
}

}  // namespace platform
