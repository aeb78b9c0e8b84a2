#pragma once

namespace platform {

// System libraries report a missing device or display on standard error
// themselves while SDL probes them; our own one line about it is enough.
class QuietStderr {
 public:
  QuietStderr();
  ~QuietStderr();
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

  // 0 when standard error is quiet; else why not (the errno value: out of
  // descriptors, most likely, which the device needs as well).
  int error() const { return error_; }
  // Where the program's own lines go meanwhile (async-signal-safe to read).
  static int Loud();

 private:
  int saved_;
  int error_ = 0;
};

}  // namespace platform
