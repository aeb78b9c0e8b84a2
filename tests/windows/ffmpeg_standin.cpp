// A stand-in for ffmpeg.exe that keeps the capture tool's side of the
// contract and nothing more: it reads the frames and the sound from the
// descriptors named by "-i pipe:N" to their ends, each on a thread of its
// own as ffmpeg does, and writes what it got into the descriptor named by
// "-fd N fd:", which must be a file it can seek in. VORKA_STANDIN makes it
// misbehave after the first MiB of frames: "fail" says an error and exits
// with 1, "exit" exits with 3 saying nothing, "stall" stops reading for good.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

std::atomic<long long> g_frames{0};
const char* g_mode = "";

[[noreturn]] void Quit(int code, const char* line) {
  if (line != nullptr) std::fprintf(stderr, "%s\n", line);
  std::fflush(stderr);
  ExitProcess(static_cast<UINT>(code));
}

void ReadToEnd(int fd, std::atomic<long long>& bytes, bool frames) {
  std::vector<char> own(1 << 16);
  for (;;) {
    const int n = ::_read(fd, own.data(), static_cast<unsigned>(own.size()));
    if (n < 0) Quit(1, "standin: an input could not be read");
    if (n == 0) return;
    bytes += n;
    if (frames && bytes > (1 << 20) && g_mode[0] != '\0') {
      if (std::strcmp(g_mode, "fail") == 0) Quit(1, "standin: told to fail");
      if (std::strcmp(g_mode, "exit") == 0) Quit(3, nullptr);
      if (std::strcmp(g_mode, "stall") == 0) Sleep(INFINITE);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* mode = std::getenv("VORKA_STANDIN")) g_mode = mode;
  std::vector<int> inputs;
  int output = -1;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "-i") == 0 && std::strncmp(argv[i + 1], "pipe:", 5) == 0) {
      inputs.push_back(std::atoi(argv[i + 1] + 5));
    } else if (std::strcmp(argv[i], "-fd") == 0) {
      output = std::atoi(argv[i + 1]);
    }
  }
  if (inputs.empty() || inputs.size() > 2 || output < 0 || std::strcmp(argv[argc - 1], "fd:") != 0) {
    Quit(1, "standin: not the command line of a video export");
  }
  for (int fd : inputs) {
    if (::_get_osfhandle(fd) == -1) Quit(1, "standin: an input descriptor was not inherited");
  }
  std::atomic<long long> sound{0};
  std::thread sound_reader;
  if (inputs.size() == 2) sound_reader = std::thread([&] { ReadToEnd(inputs[1], sound, false); });
  ReadToEnd(inputs[0], g_frames, true);
  if (sound_reader.joinable()) sound_reader.join();

  const HANDLE file = reinterpret_cast<HANDLE>(::_get_osfhandle(output));
  if (file == INVALID_HANDLE_VALUE || GetFileType(file) != FILE_TYPE_DISK) Quit(1, "standin: the output is no file");
  // Written, then its start rewritten, as a muxer moves its index to the front.
  char text[128];
  const int n = std::snprintf(text, sizeof text, "frames %lld\nsound %lld\n", g_frames.load(), sound.load());
  if (::_write(output, "xxxxxx", 6) != 6 || ::_lseeki64(output, 0, SEEK_SET) != 0 || ::_write(output, text, n) != n) {
    Quit(1, "standin: the output could not be written and sought in");
  }
  return 0;
}
