#include "encoder.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/program.h"

namespace capture {

namespace {

// Sound waiting for the pipe: a frame's worth is under 6 kB; this is the
// most that is ever held back.
constexpr std::size_t kSoundQueue = 256 * 1024;
// A larger frame pipe means fewer wake-ups per frame: 1 MiB, or as much as
// the system lets everyone have (a smaller pipe works as well).
constexpr long kFramePipe = 1024 * 1024;
// How long a child that stopped taking input may take to end by itself.
constexpr auto kEndingAfterFailure = std::chrono::seconds(10);
// How long a wait for the child to take input lasts before its processor
// time is looked at; two such waits without any taken it and used by it
// mean it has stopped.
constexpr int kStallCheckMs = 500;

// A pipe whose ends cannot leak into any other program we start.
int Pipe(int ends[2]) { return ::pipe2(ends, O_CLOEXEC) == 0 ? 0 : errno; }

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// A wait the viewer may cut short: a terminating signal ends the export.
void Interruptible() { platform::CheckSignal(); }

// The pipe as large as we want it and the system allows; its size in bytes
// (0 when it cannot be told).
std::size_t SizePipe(int fd) {
  long want = kFramePipe;
  if (std::FILE* f = std::fopen("/proc/sys/fs/pipe-max-size", "re")) {
    long most = 0;
    if (std::fscanf(f, "%ld", &most) == 1 && most > 0) want = std::min(want, most);
    std::fclose(f);
  }
  // Refused (over the user's share of pipe memory): it keeps the size it has.
  (void)::fcntl(fd, F_SETPIPE_SZ, static_cast<int>(want));
  const int size = ::fcntl(fd, F_GETPIPE_SZ);
  return size > 0 ? static_cast<std::size_t>(size) : 0;
}

}  // namespace

std::string FindOnPath(const std::string& name) {
  const char* env = std::getenv("PATH");
  const std::string path = env != nullptr ? env : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    const std::string dir = path.substr(start, end - start);
    start = end + 1;
    if (dir.empty()) continue;
    const std::string candidate = dir + "/" + name;
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return "";
}

int Encoder::Start(const std::string& path, const std::vector<std::string>& args, bool sound, int output) {
  int video[2] = {-1, -1};
  int audio[2] = {-1, -1};
  int messages[2] = {-1, -1};
  int err = Pipe(video);
  if (err == 0 && sound) err = Pipe(audio);
  if (err == 0) err = Pipe(messages);
  if (err == 0) err = child_.Start(path, args, {-1, -1, messages[1], video[0], audio[0], output});
  // The child's ends are the child's now.
  CloseFd(video[0]);
  CloseFd(audio[0]);
  CloseFd(messages[1]);
  if (err != 0) {
    CloseFd(video[1]);
    CloseFd(audio[1]);
    CloseFd(messages[0]);
    return err;
  }
  video_ = video[1];
  sound_ = audio[1];
  messages_ = messages[0];
  pipe_bytes_ = SizePipe(video_);
  // Without the pipe's size there is no telling when a frame's pages are
  // free again: then they are copied.
  splice_ = pipe_bytes_ > 0;
  for (int fd : {video_, sound_, messages_}) {
    if (fd >= 0) (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  queue_.assign(kSoundQueue, 0);
  queue_read_ = queue_end_ = 0;
  broken_ = sound_ended_ = stalled_ = false;
  return 0;
}

void Encoder::Broken() {
  broken_ = true;
  CloseInputs();
}

void Encoder::ReadMessages() {
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(messages_, buffer, sizeof buffer);
    if (n > 0) {
      TakeMessage(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) {
      Interruptible();
      continue;
    }
    if (n == 0 || errno != EAGAIN) {
      // The child closed its standard error: it has ended, or is ending.
      TakeMessage("\n", 1);
      CloseFd(messages_);
    }
    return;
  }
}

bool Encoder::Pump(const uint8_t* video, std::size_t video_bytes, std::size_t sound_limit) {
  // The child's processor time when the last wait began with nothing
  // taken since (-1: not known).
  int64_t idle_since = -1;
  while (!broken_ && (video_bytes > 0 || queue_end_ - queue_read_ > sound_limit)) {
    pollfd fds[4];
    int n = 0;
    int video_at = -1, sound_at = -1, messages_at = -1, ended_at = -1;
    if (video_bytes > 0) {
      video_at = n;
      fds[n++] = {video_, POLLOUT, 0};
    }
    if (queue_end_ > queue_read_) {
      sound_at = n;
      fds[n++] = {sound_, POLLOUT, 0};
    }
    if (messages_ >= 0) {
      messages_at = n;
      fds[n++] = {messages_, POLLIN, 0};
    }
    if (child_.ended_fd() >= 0) {
      ended_at = n;
      fds[n++] = {child_.ended_fd(), POLLIN, 0};
    }
    const int ready = ::poll(fds, static_cast<nfds_t>(n), kStallCheckMs);
    if (ready < 0) {
      if (errno == EINTR) {
        Interruptible();
        continue;
      }
      Broken();
      break;
    }
    if (ready == 0) {
      if (StoppedTaking(idle_since)) break;
      continue;
    }
    if (messages_at >= 0 && fds[messages_at].revents != 0) {
      ReadMessages();
      if (!last_line_.empty()) {
        // It says only errors, and one that fails it stops it reading the
        // frames while it still waits for sound to finish its ending: it
        // gets the end of both inputs, and the export has failed.
        Broken();
        break;
      }
    }
    if (ended_at >= 0 && fds[ended_at].revents != 0) {
      Broken();  // it ended before its input did
      break;
    }
    if (video_at >= 0 && fds[video_at].revents != 0) {
      const ssize_t w = SendFrame(video, video_bytes);
      if (w > 0) {
        video += w;
        video_bytes -= static_cast<std::size_t>(w);
        idle_since = -1;
      } else if (w < 0 && errno != EAGAIN && errno != EINTR) {
        Broken();  // EPIPE: the child closed its end
        break;
      }
    }
    if (sound_at >= 0 && fds[sound_at].revents != 0) {
      SendSound();
      idle_since = -1;
    }
  }
  return !broken_;
}

// The frame's pages go into the pipe as they are (vmsplice): the reader
// copies them out of our buffer, and nothing is copied on our side. Like a
// write it may take only part of them, or none when the pipe is full.
ssize_t Encoder::SendFrame(const uint8_t* data, std::size_t bytes) {
  if (splice_) {
    iovec piece{const_cast<uint8_t*>(data), bytes};
    const ssize_t n = ::vmsplice(video_, &piece, 1, SPLICE_F_NONBLOCK);
    if (n >= 0 || (errno != ENOSYS && errno != EINVAL && errno != EPERM)) return n;
    // Refused (a sandbox's filter): copied from here on, as a write does.
    splice_ = false;
  }
  return ::write(video_, data, bytes);
}

// The pipe holds at most `slots` buffers, each a piece of at most one page,
// and its reader takes them in order. A spliced piece refers to our page
// instead of holding a copy, so a frame's buffer is free again only once
// every piece of it has been read. After a frame, R - 1 frames more handed
// whole are at least (R - 1) x ceil(bytes / page) pieces, all behind the
// first frame's. Were a piece of that frame still unread, so would all of
// those be, and the pipe would hold more than it can: with
// (R - 1) x ceil(bytes / page) >= slots, none is. (So for a reader that
// reads, as ffmpeg does; one that spliced the pieces on into a pipe of its
// own would take them past ours.) Copied frames are free at once.
std::size_t Encoder::FrameBuffers(std::size_t bytes) const {
  if (!splice_ || bytes == 0) return 1;
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t slots = (pipe_bytes_ + page - 1) / page;
  const std::size_t pieces = (bytes + page - 1) / page;
  return 1 + (slots + pieces - 1) / pieces;
}

void Encoder::SendSound() {
  const std::size_t queued = queue_end_ - queue_read_;
  const ssize_t w = queued > 0 ? ::write(sound_, queue_.data() + queue_read_, queued) : 0;
  if (w > 0) {
    queue_read_ += static_cast<std::size_t>(w);
    if (queue_read_ == queue_end_) queue_read_ = queue_end_ = 0;
  } else if (w < 0 && errno != EAGAIN && errno != EINTR) {
    Broken();
    return;
  }
  if (sound_ended_ && queue_end_ == queue_read_) CloseFd(sound_);
}

// Nothing of the queue is in flight once a write has returned.
void Encoder::SoundAtRest() {}

void Encoder::CloseInputs() {
  CloseFd(video_);
  CloseFd(sound_);
}

int Encoder::Finish() {
  // The frames end first: ffmpeg takes the last of the sound only once the
  // video's encoder, some frames behind its input, has caught up with it.
  CloseFd(video_);
  if (!broken_ && sound_ >= 0) Pump(nullptr, 0, 0);
  CloseInputs();
  // Its messages to the end: it may write many before it exits. One that
  // has failed gets a while to end on its own, then is ended.
  const auto give_up = std::chrono::steady_clock::now() + kEndingAfterFailure;
  while (messages_ >= 0) {
    int wait = -1;
    if (broken_) {
      wait = static_cast<int>(MillisecondsLeft(give_up));
    }
    pollfd fd{messages_, POLLIN, 0};
    const int ready = ::poll(&fd, 1, wait);
    if (ready < 0) {
      if (errno != EINTR) break;
      Interruptible();
      continue;
    }
    if (ready == 0) {
      child_.Kill();
      break;
    }
    ReadMessages();
  }
  CloseFd(messages_);
  return Reap(give_up);
}

void Encoder::Kill() {
  CloseInputs();
  CloseFd(messages_);
  child_.Kill();
}

}  // namespace capture
