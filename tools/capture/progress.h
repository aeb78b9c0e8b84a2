#pragma once
// The export's progress as one line on standard error, redrawn in place:
// pictures done, the share of the run and the time left. Only on a
// terminal; elsewhere it says nothing.
#include <chrono>
#include <cstdint>

namespace capture {

class Progress {
 public:
  // `expected`: how many pictures the run will likely take.
  void Begin(int64_t expected);
  void Expect(int64_t expected) { expected_ = expected; }
  // At most a few redraws a second, however often it is called.
  void Update(int64_t pictures);
  // Every frame is out; ffmpeg writes the last of the file.
  void Finishing();
  // Erases the line (before any other line is written, and at the end).
  void Clear();

 private:
  void Draw(bool finishing);

  bool terminal_ = false;
  bool shown_ = false;
  int64_t expected_ = 1;
  int64_t done_ = 0;
  std::chrono::steady_clock::time_point start_{}, drawn_{};
};

}  // namespace capture
