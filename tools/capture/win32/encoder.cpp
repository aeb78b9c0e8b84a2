// The video encoder on Windows. The PATH search follows Windows' rules (";"
// between folders, the extensions of PATHEXT). The pipes are named pipes
// whose ends of ours do overlapped I/O: anonymous pipes cannot, and one wait
// on every transfer in flight and on the child is what poll is on Linux.
// ffmpeg's ends are plain ones, handed to it as C run-time descriptors.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "encoder.h"
#include "platform/program.h"
#include "platform/win32/win32.h"

namespace capture {

namespace {

// As on Linux: the most sound held back, the frame pipe's size and the
// piece of a frame one write carries, how long a failed child may take to
// end, and the wait after which a child that took nothing is looked at.
constexpr std::size_t kSoundQueue = 256 * 1024;
constexpr DWORD kFramePipe = 1024 * 1024;
constexpr std::size_t kFrameWrite = kFramePipe / 4;
constexpr auto kEndingAfterFailure = std::chrono::seconds(10);
constexpr DWORD kStallCheckMs = 500;
constexpr DWORD kMessagePipe = 64 * 1024;

bool IsFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

// Only the folders PATH names, never the current one, which Windows' own
// search would look in first.
std::string FindOnPath(const std::string& name) {
  const char* env = std::getenv("PATH");
  const char* pathext = std::getenv("PATHEXT");
  const std::string path = env != nullptr ? env : "";
  const std::string extensions = pathext != nullptr && *pathext != '\0' ? pathext : ".COM;.EXE;.BAT;.CMD";
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(';', start);
    if (end == std::string::npos) end = path.size();
    std::string dir = path.substr(start, end - start);
    start = end + 1;
    if (dir.size() >= 2 && dir.front() == '"' && dir.back() == '"') dir = dir.substr(1, dir.size() - 2);
    if (dir.empty() || dir == ".") continue;
    const std::string base = dir + (dir.back() == '\\' || dir.back() == '/' ? "" : "\\") + name;
    // Only programs: .exe and .com; a script would need cmd.exe to run it.
    for (std::size_t e = 0; e <= extensions.size();) {
      std::size_t stop = extensions.find(';', e);
      if (stop == std::string::npos) stop = extensions.size();
      const std::string extension = extensions.substr(e, stop - e);
      e = stop + 1;
      if (_stricmp(extension.c_str(), ".exe") != 0 && _stricmp(extension.c_str(), ".com") != 0) continue;
      if (IsFile(base + extension)) return base + extension;
    }
  }
  return "";
}

namespace {

// One transfer on one of our pipe ends.
struct Transfer {
  OVERLAPPED overlapped{};
  HANDLE event = nullptr;
  bool pending = false;
};

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

void CloseFd(int& fd) {
  if (fd >= 0) ::_close(fd);
  fd = -1;
}

// A pipe of which we keep `ours` (overlapped, never inherited) and the child
// gets `theirs`, both as descriptors. `outbound`: we write into it.
int Pipe(bool outbound, DWORD size, int& ours, int& theirs) {
  static std::atomic<unsigned> made{0};
  wchar_t name[96];
  std::swprintf(name, sizeof name / sizeof name[0], L"\\\\.\\pipe\\vorka-capture-%lu-%u-%llu",
                GetCurrentProcessId(), made++, static_cast<unsigned long long>(GetTickCount64()));
  // The first instance of its name, for local clients only: nobody else can
  // take our place on either end.
  const HANDLE server = CreateNamedPipeW(
      name, (outbound ? PIPE_ACCESS_OUTBOUND : PIPE_ACCESS_INBOUND) | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, outbound ? size : 0,
      outbound ? 0 : size, 0, nullptr);
  if (server == INVALID_HANDLE_VALUE) return platform::win32::ErrnoFor(GetLastError());
  const HANDLE client =
      CreateFileW(name, outbound ? GENERIC_READ : GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (client == INVALID_HANDLE_VALUE) {
    const int err = platform::win32::ErrnoFor(GetLastError());
    CloseHandle(server);
    return err;
  }
  ours = _open_osfhandle(reinterpret_cast<intptr_t>(server), (outbound ? _O_WRONLY : _O_RDONLY) | _O_BINARY);
  theirs = _open_osfhandle(reinterpret_cast<intptr_t>(client), (outbound ? _O_RDONLY : _O_WRONLY) | _O_BINARY);
  if (ours < 0 || theirs < 0) {
    if (ours < 0) CloseHandle(server);
    if (theirs < 0) CloseHandle(client);
    CloseFd(ours);
    CloseFd(theirs);
    return EMFILE;
  }
  return 0;
}

// Starts a transfer; false when the pipe is broken. Even one that is done
// at once is finished through Completed().
bool Begin(int fd, Transfer& t, const void* data, std::size_t bytes, bool write) {
  t.overlapped = OVERLAPPED{};
  t.overlapped.hEvent = t.event;
  ResetEvent(t.event);
  const DWORD size = static_cast<DWORD>(std::min<std::size_t>(bytes, 1u << 30));
  const BOOL done = write ? WriteFile(HandleOf(fd), data, size, nullptr, &t.overlapped)
                          : ReadFile(HandleOf(fd), const_cast<void*>(data), size, nullptr, &t.overlapped);
  if (done == 0 && GetLastError() != ERROR_IO_PENDING) return false;
  t.pending = true;
  return true;
}

// The bytes a transfer moved once it is done (-1: the pipe broke), or 0
// while it is still in flight (with `pending` still set).
long long Completed(int fd, Transfer& t, bool wait) {
  if (!t.pending) return 0;
  DWORD moved = 0;
  if (GetOverlappedResult(HandleOf(fd), &t.overlapped, &moved, wait ? TRUE : FALSE) != 0) {
    t.pending = false;
    return moved;
  }
  if (GetLastError() == ERROR_IO_INCOMPLETE) return 0;
  t.pending = false;
  return -1;
}

// Nothing in flight on `fd` any more: a transfer's buffer stays in use until
// the system says it is done, cancelled or not.
void Cancel(int fd, Transfer& t) {
  if (!t.pending || fd < 0) return;
  CancelIoEx(HandleOf(fd), &t.overlapped);
  (void)Completed(fd, t, true);
  t.pending = false;
}

}  // namespace

struct Encoder::Transfers {
  Transfer video, sound, messages;
  char message_buffer[4096];
};

int Encoder::Start(const std::string& path, const std::vector<std::string>& args, bool sound, int output) {
  Kill();
  int video[2] = {-1, -1};  // ours, theirs
  int audio[2] = {-1, -1};
  int messages[2] = {-1, -1};
  int err = Pipe(true, kFramePipe, video[0], video[1]);
  if (err == 0 && sound) err = Pipe(true, static_cast<DWORD>(kSoundQueue), audio[0], audio[1]);
  if (err == 0) err = Pipe(false, kMessagePipe, messages[0], messages[1]);
  if (err == 0) err = child_.Start(path, args, {-1, -1, messages[1], video[1], audio[1], output});
  // The child's ends are the child's now.
  CloseFd(video[1]);
  CloseFd(audio[1]);
  CloseFd(messages[1]);
  if (err != 0) {
    CloseFd(video[0]);
    CloseFd(audio[0]);
    CloseFd(messages[0]);
    return err;
  }
  video_ = video[0];
  sound_ = audio[0];
  messages_ = messages[0];
  transfers_ = new Transfers;
  for (Transfer* t : {&transfers_->video, &transfers_->sound, &transfers_->messages}) {
    t->event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  }
  queue_.assign(kSoundQueue, 0);
  queue_read_ = queue_end_ = 0;
  broken_ = sound_ended_ = stalled_ = false;
  line_.clear();
  last_line_.clear();
  ReadMessages();
  return 0;
}

void Encoder::CloseInputs() {
  if (transfers_ != nullptr) {
    Cancel(video_, transfers_->video);
    Cancel(sound_, transfers_->sound);
  }
  CloseFd(video_);
  CloseFd(sound_);
}

void Encoder::Broken() {
  broken_ = true;
  CloseInputs();
}

// Takes what a read in flight brought, and keeps one read in flight while
// the pipe is open: the child is never held up by its messages.
void Encoder::ReadMessages() {
  while (messages_ >= 0 && transfers_ != nullptr) {
    Transfer& t = transfers_->messages;
    if (!t.pending && !Begin(messages_, t, transfers_->message_buffer, sizeof transfers_->message_buffer, false)) {
      TakeMessage("\n", 1);  // it closed its standard error: it has ended, or is ending
      CloseFd(messages_);
      return;
    }
    const long long n = Completed(messages_, t, false);
    if (t.pending) return;
    if (n < 0) {
      TakeMessage("\n", 1);
      CloseFd(messages_);
      return;
    }
    TakeMessage(transfers_->message_buffer, static_cast<std::size_t>(n));
  }
}

void Encoder::SendSound() {
  Transfer& t = transfers_->sound;
  if (!t.pending && queue_end_ > queue_read_ &&
      !Begin(sound_, t, queue_.data() + queue_read_, queue_end_ - queue_read_, true)) {
    Broken();
    return;
  }
  const long long n = Completed(sound_, t, false);
  if (n < 0) {
    Broken();
    return;
  }
  if (n > 0) {
    queue_read_ += static_cast<std::size_t>(n);
    if (queue_read_ == queue_end_) queue_read_ = queue_end_ = 0;
  }
  if (sound_ended_ && !t.pending && queue_end_ == queue_read_) CloseFd(sound_);
}

bool Encoder::Pump(const uint8_t* video, std::size_t video_bytes, std::size_t sound_limit) {
  // The child's processor time when the last wait began with nothing
  // taken since (-1: not known).
  int64_t idle_since = -1;
  Transfer& frames = transfers_->video;
  Transfer& sound = transfers_->sound;
  // A frame's write stays in flight until it is done: its bytes are the caller's.
  while (!broken_ && (video_bytes > 0 || queue_end_ - queue_read_ > sound_limit)) {
    if (video_bytes > 0 && !frames.pending && !Begin(video_, frames, video, std::min(video_bytes, kFrameWrite), true)) {
      Broken();  // the child closed its end
      break;
    }
    if (sound_ >= 0) SendSound();
    if (broken_) break;
    ReadMessages();
    if (!last_line_.empty()) {
      // It says only errors (see the Linux form): the export has failed.
      Broken();
      break;
    }
    HANDLE waits[5];
    DWORD n = 0;
    if (frames.pending) waits[n++] = frames.event;
    if (sound.pending) waits[n++] = sound.event;
    if (messages_ >= 0) waits[n++] = transfers_->messages.event;
    waits[n++] = static_cast<HANDLE>(child_.ended_handle());
    const HANDLE ending = platform::win32::EndingEvent();
    if (ending != nullptr) waits[n++] = ending;
    const DWORD woke = WaitForMultipleObjects(n, waits, FALSE, kStallCheckMs);
    if (woke == WAIT_TIMEOUT) {
      if (StoppedTaking(idle_since)) break;
      continue;
    }
    if (woke == WAIT_FAILED) {
      Broken();
      break;
    }
    if (ending != nullptr && waits[woke - WAIT_OBJECT_0] == ending) {
      // No transfer may outlive this frame's bytes.
      CloseInputs();
      platform::CheckSignal();
    }
    if (waits[woke - WAIT_OBJECT_0] == child_.ended_handle()) {
      ReadMessages();
      Broken();  // it ended before its input did
      break;
    }
    const long long written = Completed(video_, frames, false);
    if (written < 0) {
      Broken();
      break;
    }
    if (written > 0) {
      video += written;
      video_bytes -= static_cast<std::size_t>(written);
      idle_since = -1;
    }
    const std::size_t queued = queue_end_ - queue_read_;
    if (sound_ >= 0) SendSound();
    if (queue_end_ - queue_read_ != queued) idle_since = -1;
  }
  return !broken_;
}

// A frame's write is done before WriteVideo returns, and the pipe holds a
// copy: its buffer is free at once.
std::size_t Encoder::FrameBuffers(std::size_t) const { return 1; }

void Encoder::SoundAtRest() { Cancel(sound_, transfers_->sound); }  // (none is; kept so, whatever changes)

int Encoder::Finish() {
  // The frames end first, as on Linux: the sound's end follows.
  if (transfers_ == nullptr) return -1;
  Cancel(video_, transfers_->video);
  CloseFd(video_);
  if (!broken_ && sound_ >= 0) {
    sound_ended_ = true;
    Pump(nullptr, 0, 0);
    if (!broken_) {
      (void)Completed(sound_, transfers_->sound, true);
    }
  }
  CloseInputs();
  // Its messages to the end; one that has failed gets a while to end on
  // its own, then is ended.
  const auto give_up = std::chrono::steady_clock::now() + kEndingAfterFailure;
  while (messages_ >= 0) {
    DWORD wait = INFINITE;
    if (broken_) {
      wait = static_cast<DWORD>(MillisecondsLeft(give_up));
    }
    const HANDLE ending = platform::win32::EndingEvent();
    const HANDLE waits[2] = {transfers_->messages.event, ending};
    const DWORD woke = WaitForMultipleObjects(ending != nullptr ? 2 : 1, waits, FALSE, wait);
    if (woke == WAIT_OBJECT_0 + 1) {
      platform::CheckSignal();
      continue;
    }
    if (woke != WAIT_OBJECT_0) {
      child_.Kill();
      break;
    }
    ReadMessages();
  }
  if (messages_ >= 0) Cancel(messages_, transfers_->messages);
  CloseFd(messages_);
  return Reap(give_up);
}

void Encoder::Kill() {
  CloseInputs();
  if (transfers_ != nullptr) {
    if (messages_ >= 0) Cancel(messages_, transfers_->messages);
    for (Transfer* t : {&transfers_->video, &transfers_->sound, &transfers_->messages}) {
      if (t->event != nullptr) CloseHandle(t->event);
    }
  }
  CloseFd(messages_);
  child_.Kill();
  delete transfers_;
  transfers_ = nullptr;
}

}  // namespace capture
