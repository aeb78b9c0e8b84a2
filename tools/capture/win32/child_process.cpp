// ffmpeg beside the capture tool on Windows. It is started with
// CreateProcessW and inherits only the handles it is given (an explicit
// handle list): its C run-time descriptors 0 to N come from the run-time's
// inheritance block in STARTUPINFO, which every Windows C run-time reads.
// A job object that kills what it holds when its last handle closes ends
// it the moment we end, however we end.
#include <windows.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "child_process.h"
#include "platform/program.h"
#include "platform/win32/win32.h"

namespace capture {

namespace {

std::wstring Wide(const std::string& text) {
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

// One argument as the C run-time splits a command line back into argv.
void AppendArgument(std::wstring& line, const std::wstring& arg) {
  if (!line.empty()) line += L' ';
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  for (std::size_t i = 0;; ++i) {
    std::size_t backslashes = 0;
    while (i < arg.size() && arg[i] == L'\\') {
      ++i;
      ++backslashes;
    }
    if (i == arg.size()) {
      line.append(backslashes * 2, L'\\');  // before the closing quote
      break;
    }
    if (arg[i] == L'"') {
      line.append(backslashes * 2 + 1, L'\\');
    } else {
      line.append(backslashes, L'\\');
    }
    line += arg[i];
  }
  line += L'"';
}

// The C run-time's flags of an inherited descriptor: open, and what it is.
constexpr unsigned char kOpen = 0x01;
constexpr unsigned char kPipe = 0x08;
constexpr unsigned char kDevice = 0x40;

unsigned char FlagsOf(HANDLE h) {
  switch (GetFileType(h)) {
    case FILE_TYPE_PIPE:
      return kOpen | kPipe;
    case FILE_TYPE_CHAR:
      return kOpen | kDevice;
    default:
      return kOpen;
  }
}

void CloseAll(std::vector<HANDLE>& handles) {
  for (HANDLE& h : handles) {
    if (h != nullptr && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    h = nullptr;
  }
}

int ErrnoOfLastError() {
  const DWORD error = GetLastError();
  return error == ERROR_BAD_EXE_FORMAT || error == ERROR_EXE_MACHINE_TYPE_MISMATCH ? ENOEXEC
                                                                                    : platform::win32::ErrnoFor(error);
}

}  // namespace

int ChildProcess::Start(const std::string& path, const std::vector<std::string>& args, const std::vector<int>& fds) {
  Kill();
  // Inheritable copies of exactly the child's handles; ours stay private.
  const std::size_t count = std::max<std::size_t>(fds.size(), 3);
  std::vector<HANDLE> handles(count, INVALID_HANDLE_VALUE);
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  int err = 0;
  for (std::size_t n = 0; n < count && err == 0; ++n) {
    const int fd = n < fds.size() ? fds[n] : -1;
    if (fd >= 0) {
      const auto own = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
      if (own == INVALID_HANDLE_VALUE ||
          DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &handles[n], 0, TRUE, DUPLICATE_SAME_ACCESS) ==
              0) {
        handles[n] = INVALID_HANDLE_VALUE;
        err = own == INVALID_HANDLE_VALUE ? EBADF : ErrnoOfLastError();
      }
    } else if (n <= 2) {
      handles[n] = CreateFileW(L"NUL", n == 0 ? GENERIC_READ : GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               &inherit, OPEN_EXISTING, 0, nullptr);
      if (handles[n] == INVALID_HANDLE_VALUE) err = ErrnoOfLastError();
    }
  }

  // The inheritance block: the number of descriptors, a flag byte for each,
  // then a handle for each, packed.
  std::vector<unsigned char> block(sizeof(int) + count * (1 + sizeof(HANDLE)), 0);
  const int n_fds = static_cast<int>(count);
  std::memcpy(block.data(), &n_fds, sizeof n_fds);
  std::vector<HANDLE> listed;
  for (std::size_t n = 0; n < count; ++n) {
    const HANDLE h = handles[n];
    block[sizeof(int) + n] = h != INVALID_HANDLE_VALUE ? FlagsOf(h) : 0;
    std::memcpy(block.data() + sizeof(int) + count + n * sizeof(HANDLE), &h, sizeof h);
    if (h != INVALID_HANDLE_VALUE) listed.push_back(h);
  }

  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<unsigned char> attributes(size);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
  bool have_list = false;
  if (err == 0) {
    if (InitializeProcThreadAttributeList(list, 1, 0, &size) == 0) {
      err = ErrnoOfLastError();
    } else {
      have_list = true;
      if (UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, listed.data(),
                                    listed.size() * sizeof(HANDLE), nullptr, nullptr) == 0) {
        err = ErrnoOfLastError();
      }
    }
  }

  if (err == 0) {
    job_ = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (job_ == nullptr ||
        SetInformationJobObject(job_, JobObjectExtendedLimitInformation, &limits, sizeof limits) == 0) {
      err = ErrnoOfLastError();
    }
  }

  if (err == 0) {
    STARTUPINFOEXW info{};
    info.StartupInfo.cb = sizeof info;
    info.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    info.StartupInfo.hStdInput = handles[0];
    info.StartupInfo.hStdOutput = handles[1];
    info.StartupInfo.hStdError = handles[2];
    info.StartupInfo.cbReserved2 = static_cast<WORD>(block.size());
    info.StartupInfo.lpReserved2 = block.data();
    info.lpAttributeList = list;
    std::wstring line;
    for (const std::string& a : args) AppendArgument(line, Wide(a));
    const std::wstring program = Wide(path);
    PROCESS_INFORMATION process{};
    // The program by its full path: nothing is searched for, the current
    // folder least of all. Suspended until it is in the job; in a process
    // group of its own, so that a Ctrl+C at the console reaches only us.
    if (CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                       EXTENDED_STARTUPINFO_PRESENT | CREATE_SUSPENDED | CREATE_NEW_PROCESS_GROUP, nullptr, nullptr,
                       &info.StartupInfo, &process) == 0) {
      err = ErrnoOfLastError();
    } else if (AssignProcessToJobObject(job_, process.hProcess) == 0) {
      err = ErrnoOfLastError();
      TerminateProcess(process.hProcess, 1);
      WaitForSingleObject(process.hProcess, INFINITE);
      CloseHandle(process.hProcess);
      CloseHandle(process.hThread);
    } else {
      ResumeThread(process.hThread);
      CloseHandle(process.hThread);
      process_ = process.hProcess;
      pid_ = static_cast<pid_t>(process.dwProcessId);
    }
  }
  if (have_list) DeleteProcThreadAttributeList(list);
  CloseAll(handles);
  if (err != 0 && job_ != nullptr) {
    CloseHandle(job_);
    job_ = nullptr;
  }
  return err;
}

int64_t ChildProcess::ProcessorTime() const {
  FILETIME created, exited, kernel, user;
  if (process_ == nullptr || GetProcessTimes(process_, &created, &exited, &kernel, &user) == 0) return -1;
  const auto ticks = [](const FILETIME& t) {
    return static_cast<int64_t>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
  };
  return ticks(kernel) + ticks(user);  // in 100 ns
}

// Windows tells no stopped process from a waiting one cheaply; a suspended
// ffmpeg counts as one that stopped reading.
bool ChildProcess::Held() const { return false; }

void ChildProcess::Reaped() {
  if (process_ != nullptr) CloseHandle(process_);
  if (job_ != nullptr) CloseHandle(job_);
  process_ = job_ = nullptr;
  pid_ = -1;
}

bool ChildProcess::Ended(int& status) {
  if (process_ == nullptr || WaitForSingleObject(process_, 0) != WAIT_OBJECT_0) return false;
  DWORD code = 0;
  status = GetExitCodeProcess(process_, &code) != 0 ? static_cast<int>(code) : -1;
  Reaped();
  return true;
}

int ChildProcess::Wait() {
  if (process_ == nullptr) return -1;
  const HANDLE ending = platform::win32::EndingEvent();
  const HANDLE waits[2] = {process_, ending};
  for (;;) {
    const DWORD woke = WaitForMultipleObjects(ending != nullptr ? 2 : 1, waits, FALSE, INFINITE);
    if (woke == WAIT_OBJECT_0) break;
    if (woke == WAIT_OBJECT_0 + 1) {
      platform::CheckSignal();
      continue;
    }
    Reaped();
    return -1;
  }
  int status = -1;
  (void)Ended(status);
  return status;
}

void ChildProcess::Kill() {
  if (process_ == nullptr) return;
  TerminateProcess(process_, 1);
  WaitForSingleObject(process_, INFINITE);
  Reaped();
}

}  // namespace capture
