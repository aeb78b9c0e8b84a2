#pragma once
// A program the capture tool runs beside itself (ffmpeg), and all that is
// system-specific about running one: starting it with chosen descriptors,
// seeing it end, telling whether it still works, and ending it. One form
// per system: child_process_posix.cpp, win32/child_process.cpp.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace capture {

class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() { Kill(); }

  // Starts the program at `path` with `args` (args[0] is its name). Its
  // descriptor n is our descriptor fds[n] (-1: /dev/null for 0 to 2, closed
  // above); nothing else of ours is inherited. It runs in a process group of
  // its own, so a Ctrl+C at the terminal reaches only us, and it is ended
  // by the system the moment we end, however we end (a crash included).
  // Returns 0 or the errno value of the failure.
  int Start(const std::string& path, const std::vector<std::string>& args, const std::vector<int>& fds);
  bool running() const { return pid_ > 0; }

  // A descriptor that becomes readable when the child has ended (-1 where
  // the system has none; its pipes closing says the same).
  int ended_fd() const { return ended_fd_; }
  // On Windows, the process handle, signalled when the child has ended
  // (nullptr elsewhere).
  void* ended_handle() const { return process_; }

  // The processor time the child has used so far, in clock ticks; -1 when
  // it cannot be read.
  int64_t ProcessorTime() const;
  // Whether a thread of it is ready to run but waiting for a processor (a
  // loaded machine), waiting for a disk, or stopped (SIGSTOP, SIGTSTP): not
  // working, but not given up either.
  bool Held() const;

  // Reaps the child if it has ended; true with its wait status then.
  bool Ended(int& status);
  // Waits for the child to end and returns its wait status (-1 when it
  // cannot be waited for). A terminating signal of ours cuts the wait short.
  int Wait();
  // Ends the child at once (SIGKILL) and reaps it; harmless when none runs.
  void Kill();

 private:
  void Reaped();

  pid_t pid_ = -1;
  int ended_fd_ = -1;
  // Windows: the process, and the job object that ends it when we end.
  void* process_ = nullptr;
  void* job_ = nullptr;
};

}  // namespace capture
