// Running a child program on Windows is not there yet (see
// win32/encoder.cpp): nothing is started, so there is nothing to end.
#include <cerrno>

#include "child_process.h"

namespace capture {

int ChildProcess::Start(const std::string&, const std::vector<std::string>&, const std::vector<int>&) {
  return ENOSYS;
}
int64_t ChildProcess::ProcessorTime() const { return -1; }
bool ChildProcess::Held() const { return false; }
bool ChildProcess::Ended(int&) { return false; }
int ChildProcess::Wait() { return -1; }
void ChildProcess::Kill() {}
void ChildProcess::Reaped() {}

}  // namespace capture
