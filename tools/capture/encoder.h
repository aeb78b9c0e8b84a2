#pragma once
// ffmpeg as a child process: raw frames go in through one pipe, the sound
// through a second, and its messages come back through a third. One poll
// loop serves all three, so a full pipe never stalls another: while ffmpeg
// waits for sound it gets sound, while it waits for a frame it gets the
// frame, and its messages are always read.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "child_process.h"

namespace capture {

// The path of an executable `name` in the directories of $PATH (the
// system's default path when unset); "" when there is none. Empty entries
// (the current directory) are skipped: a file lying in the working
// directory is not run.
std::string FindOnPath(const std::string& name);

class Encoder {
 public:
  Encoder() = default;
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;
  ~Encoder() { Kill(); }

  // Starts the program at `path` with `args` (args[0] is its name): its
  // standard input and output /dev/null, standard error the message pipe,
  // the frame pipe as descriptor 3, the sound pipe as 4 (with `sound`) and
  // `output` as 5 (see ChildProcess). Returns 0 or the errno value of the
  // failure.
  int Start(const std::string& path, const std::vector<std::string>& args, bool sound, int output);
  bool running() const { return child_.running(); }

  // Writes the whole frame. False once the child no longer takes input (it
  // ended), or has said an error (it says nothing else); nothing more is
  // written after that. The pipe may go on reading the frame's bytes where
  // they lie after this returns: see FrameBuffers.
  bool WriteVideo(const void* data, std::size_t bytes);
  // R, for frames of `bytes` (after Start): a buffer handed to WriteVideo
  // may be changed again once R - 1 frames more have been handed after it
  // (frames taking turns in R buffers are).
  std::size_t FrameBuffers(std::size_t bytes) const;
  // Queues sound for the child, written as the pipe takes it; the queue
  // never holds more than a fixed amount.
  bool WriteSound(const int16_t* frames, std::size_t count);

  // No more sound comes: the pipe closes as soon as the queue is out, so
  // that an encoder waiting for the end of the sound gets it while frames
  // are still being written.
  void EndSound();

  // Closes the inputs, reads the child's messages to their end and waits for
  // it; returns its wait status.
  int Finish();
  // Ends the child at once (SIGKILL) and reaps it; nothing is read.
  void Kill();

  // The child's last message line that was not blank.
  const std::string& last_line() const { return last_line_; }
  // Whether it stopped taking input while it still ran.
  bool stalled() const { return stalled_; }

 private:
  // Writes until the frame in hand is out and at most `sound_limit` bytes of
  // sound wait; reads messages meanwhile. False when the child stopped reading.
  bool Pump(const uint8_t* video, std::size_t video_bytes, std::size_t sound_limit);
  // One write of the frame in hand: as much as the pipe takes now (Linux).
  ssize_t SendFrame(const uint8_t* data, std::size_t bytes);
  // One write of the queued sound: as much as the pipe takes now.
  void SendSound();
  void ReadMessages();
  void TakeMessage(const char* data, std::size_t size);
  void CloseInputs();
  void Broken();
  // After a wait in which the child took nothing: whether it has stopped
  // taking input (then it is broken). `idle_since` is its processor time
  // when such a wait began, -1 when unknown.
  bool StoppedTaking(int64_t& idle_since);
  // Before the queued sound moves to the queue's front: no write may be
  // reading it then.
  void SoundAtRest();
  static int64_t MillisecondsLeft(std::chrono::steady_clock::time_point until);
  // Waits for the child to end: a broken one only until `give_up`, then
  // it is ended. Its wait status.
  int Reap(std::chrono::steady_clock::time_point give_up);

  ChildProcess child_;
  int video_ = -1;
  int sound_ = -1;
  int messages_ = -1;
  bool broken_ = false;
  bool sound_ended_ = false;
  bool stalled_ = false;
  // Linux: the frames' pages are handed to the pipe, not copied into it,
  // and the pipe's size, which decides when they are free again.
  bool splice_ = false;
  std::size_t pipe_bytes_ = 0;
  std::vector<uint8_t> queue_;  // sound not yet written, from queue_read_ on
  std::size_t queue_read_ = 0;
  std::size_t queue_end_ = 0;
  std::string line_;  // the message line being read
  std::string last_line_;
  // Windows: the pipes' transfers in flight (overlapped I/O stands in for
  // poll there).
  struct Transfers;
  Transfers* transfers_ = nullptr;
};

}  // namespace capture
