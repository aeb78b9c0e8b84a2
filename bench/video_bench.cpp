// The video export against ffmpeg alone, side by side in one run: the whole
// `vorka-capture --video` of a short run (a key after picture 40: 389 frames
// with the music's fade) against ffmpeg encoding the very same frames and
// sound, with the very same settings, from raw files of them (the frames as
// the export pipes them); and the capture side alone (ffmpeg replaced by a
// program that only reads the pipes), with its peak memory for a short and
// a six times longer run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "refresh_budget.h"
#include "video_out.h"
#include "yuv.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Ran {
  double seconds = 0;
  double peak_mb = 0;  // the largest resident set of the process and what it waited for
  bool ok = false;
};

// Runs `args` (found on PATH, or with `path` in front of it) and waits.
Ran Run(const std::vector<std::string>& args, const std::string& path = "") {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> env_strings;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    if (!path.empty() && entry.rfind("PATH=", 0) == 0) entry = "PATH=" + path + ":" + entry.substr(5);
    env_strings.push_back(entry);
  }
  std::vector<char*> envp;
  for (std::string& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  Ran ran;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) == pid) {
      ran.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
      ran.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    }
  }
  ran.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  posix_spawn_file_actions_destroy(&actions);
  return ran;
}

const std::string kCapture = VORKA_CAPTURE_PATH;

struct Workspace {
  std::string dir;
  capture::VideoSettings settings;  // the export's defaults
  int64_t frames = 0;
  bool ready = false;

  Workspace() {
    char name[] = "/tmp/vorka-video-bench-XXXXXX";
    if (::mkdtemp(name) == nullptr) return;
    dir = name;
    settings.path = dir + "/alone.mp4";
    // The frames and the sound exactly as the export hands them over: kept
    // by a stand-in for ffmpeg.
    fs::create_directory(dir + "/keep");
    std::ofstream(dir + "/keep/ffmpeg") << "#!/bin/sh\ncat <&3 >\"" << dir << "/frames.raw\" & cat <&4 >\"" << dir
                                        << "/sound.raw\"; wait\n";
    fs::permissions(dir + "/keep/ffmpeg", fs::perms::owner_all);
    if (!Run({kCapture, "--seed", "1", "--key-at", "40", "--video", dir + "/same.mp4"}, dir + "/keep").ok) return;
    const uint64_t frame_bytes = settings.quality == capture::Quality::kWeb
                                     ? capture::YuvFrameBytes(settings.width, settings.height)
                                     : 4ull * static_cast<uint64_t>(settings.width) * static_cast<uint64_t>(settings.height);
    frames = static_cast<int64_t>(fs::file_size(dir + "/frames.raw") / frame_bytes);
    // A stand-in for ffmpeg that takes the frames and the sound and nothing else.
    fs::create_directory(dir + "/reader");
    std::ofstream(dir + "/reader/ffmpeg") << "#!/bin/sh\ncat <&3 >/dev/null & cat <&4 >/dev/null; wait\n";
    fs::permissions(dir + "/reader/ffmpeg", fs::perms::owner_all);
    ready = true;
  }
  ~Workspace() {
    std::error_code ignored;
    if (!dir.empty()) fs::remove_all(dir, ignored);
  }
};

Workspace& Shared() {
  static Workspace w;
  return w;
}

// Each iteration: the export, then ffmpeg alone on the same frames; the
// figure is the ratio of their times.
void BM_ExportAgainstFfmpegAlone(benchmark::State& state) {
  Workspace& w = Shared();
  if (!w.ready) {
    state.SkipWithError("no ffmpeg, or the raw frames could not be made");
    return;
  }
  const std::vector<std::string> alone = capture::EncoderArguments(
      w.settings, "file:" + w.dir + "/frames.raw", "file:" + w.dir + "/sound.raw", "file:" + w.settings.path);
  double exported = 0, encoded = 0;
  for (auto _ : state) {
    const Ran e = Run({kCapture, "--seed", "1", "--key-at", "40", "--video", w.dir + "/export.mp4"});
    const Ran a = Run(alone);
    if (!e.ok || !a.ok) {
      state.SkipWithError("a run failed");
      return;
    }
    exported += e.seconds;
    encoded += a.seconds;
    state.SetIterationTime(e.seconds);
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["export_s"] = exported / n;
  state.counters["ffmpeg_alone_s"] = encoded / n;
  state.counters["ratio"] = exported / encoded;
  state.counters["frames"] = static_cast<double>(w.frames);
}
BENCHMARK(BM_ExportAgainstFfmpegAlone)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The capture side alone at the default size: the run, the scaling and the
// pipes, per frame against the refresh budget; and its peak memory, the
// same for a run six times as long.
void BM_CaptureSideAlone(benchmark::State& state) {
  Workspace& w = Shared();
  if (!w.ready) {
    state.SkipWithError("no ffmpeg, or the raw frames could not be made");
    return;
  }
  double seconds = 0, peak = 0;
  for (auto _ : state) {
    const Ran r = Run({kCapture, "--seed", "1", "--key-at", "40", "--video", w.dir + "/side.mp4"}, w.dir + "/reader");
    if (!r.ok) {
      state.SkipWithError("the capture side failed");
      return;
    }
    seconds += r.seconds;
    peak = std::max(peak, r.peak_mb);
    state.SetIterationTime(r.seconds);
  }
  const Ran longer =
      Run({kCapture, "--seed", "1", "--key-at", "2300", "--video", w.dir + "/side.mp4"}, w.dir + "/reader");
  const double per_frame = seconds / static_cast<double>(state.iterations()) / static_cast<double>(w.frames);
  state.counters["pct_of_refresh"] = 100.0 * per_frame / kRefreshSeconds;
  state.counters["ms_per_frame"] = 1000.0 * per_frame;
  state.counters["peak_MB_389_frames"] = peak;
  state.counters["peak_MB_key_at_2300"] = longer.ok ? longer.peak_mb : -1;
}
BENCHMARK(BM_CaptureSideAlone)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
