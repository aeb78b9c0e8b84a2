/*
 * Puts the program into a known state for a test, runs it in-process or as a child process, and
 * turns what it did into values that tests can compare. In-process runs collect trace lines
 * through a callback, and Events then picks out lines by kind. Child runs send their output to
 * temporary files, which are read back with Slurp and removed. Those files lie outside the working
 * directory, so a test inside a TempDir can still check that its directory stayed empty.
 */
#include "harness.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "assets/assets.h"
#include "child_process.h"
#include "system.h"
#include "platform/program.h"
#include "screen/screen.h"
#include "sequencer/sequencer.h"
#include "show/context.h"

namespace harness {

void FreshScreen(platform::headless::Config config) {
  platform::headless::Configure(std::move(config));
  show::StartFresh();
  screen::InitPages(2);
  assets::PrepareAssets();
}

Run RunIntro(platform::headless::Config config) {
  Run run;
  // The caller's callback is copied out before on_trace is replaced, so the new one can record a
  // line first and then pass it on.
  auto user_trace = config.on_trace;
  config.on_trace = [&run, user_trace](const std::string& line) {
    run.trace.push_back(line);
    if (user_trace) user_trace(line);
  };
  platform::headless::Configure(std::move(config));
  run.exit_code = platform::RunProgram([] { sequencer::RunIntro(); });
  platform::headless::FinishAudio();
  run.pictures = platform::headless::PicturesTaken();
  // "console " is 8 characters long, so substr(8) leaves just the text.
  for (const std::string& e : Events(run, "console ")) run.console += e.substr(8) + "\n";
  return run;
}

std::vector<std::string> Events(const Run& run, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& line : run.trace) {
    // For "12 340 console hi" the spaces are at 2 and 6, so the event starts at 7. With fewer than
    // two spaces, second is npos, second + 1 wraps to 0 and the whole line counts as the event.
    const auto first = line.find(' ');
    const auto second = line.find(' ', first + 1);
    const std::string event = line.substr(second + 1);
    if (event.rfind(prefix, 0) == 0) out.push_back(event);
  }
  return out;
}

TempDir::TempDir() {
  // Saved before the directory changes, since the destructor needs it to get back. The current
  // directory belongs to the whole process, so nested TempDirs must end in reverse order.
  previous_ = std::filesystem::current_path().string();
#ifdef _WIN32
  // A fresh name from the clock and a counter; create_directory fails on a taken one.
  static unsigned serial = 0;
  // A taken name makes create_directory return false and leaves path_ empty, so the loop tries
  // another. After 100 failed attempts, 0 to 99, it throws.
  for (int attempt = 0; path_.empty(); ++attempt) {
    if (attempt == 100) throw std::runtime_error("cannot make a test directory");
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    const auto candidate = std::filesystem::temp_directory_path() /
                           ("vorka-test-" + std::to_string(stamp) + "-" + std::to_string(++serial));
    std::error_code taken;
    if (std::filesystem::create_directory(candidate, taken)) path_ = candidate.string();
  }
#else
  // mkdtemp writes the chosen name over the six X's in place, so it needs a writable string of our
  // own.
  std::string templ = (std::filesystem::temp_directory_path() / "vorka-test-XXXXXX").string();
  if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
#endif
  std::filesystem::current_path(path_);
}

TempDir::~TempDir() {
  // Leaving comes first, as Windows does not remove a directory that is in use as the current one.
  std::filesystem::current_path(previous_);
  std::error_code ignored;
  // A test may have taken away write permission, which would block the removal. Owner rights are
  // added to the existing ones, and errors in both clean-up steps are ignored.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

Picture Copy(const uint8_t* page) { return Picture(page, page + 64000); }

::testing::AssertionResult SamePicture(const Picture& actual, const Picture& expected) {
  // Both pictures must hold at least 64000 bytes, as sizes are not checked. An index such as 645
  // is reported as column 645 % 320 = 5, row 645 / 320 = 2.
  int differing = 0;
  int first = -1;
  for (int i = 0; i < 64000; ++i) {
    if (actual[static_cast<size_t>(i)] != expected[static_cast<size_t>(i)]) {
      if (first < 0) first = i;
      ++differing;
    }
  }
  if (differing == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differing << " pixels differ, first at (" << first % 320 << ", "
                                       << first / 320 << "): " << int{actual[static_cast<size_t>(first)]}
                                       << " instead of " << int{expected[static_cast<size_t>(first)]};
}

std::string Slurp(const std::string& path) {
  // Binary mode keeps line ends as written, so comparisons are byte for byte on Windows too.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // A final line end adds no empty line: "a\n\nb\n" gives "a", "" and "b".
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

#ifndef _WIN32
// Programs as processes are tested on Windows by its own script instead.
int Shell(const std::string& command) {
  // The result is a wait status, not an exit code, so it has to be unpacked. A shell ended by
  // signal 9 gives 128 + 9 = 137.
  const int status = std::system(command.c_str());
  if (status == -1) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

ProcessResult RunCaptured(const std::string& command, const std::string& stdout_to) {
  static int serial = 0;
  const std::string base =
      (std::filesystem::temp_directory_path() / ("vorka-run-" + std::to_string(::getpid()) + "-" + std::to_string(++serial)))
          .string();
  ProcessResult r;
  // With stdout_to given, no .out file is made here; Slurp then returns "" and remove does nothing
  // for the absent file.
  r.code = Shell(command + " " + (stdout_to.empty() ? ">'" + base + ".out'" : stdout_to) + " 2>'" + base + ".err'");
  r.out = Slurp(base + ".out");
  r.err = Slurp(base + ".err");
  std::filesystem::remove(base + ".out");
  std::filesystem::remove(base + ".err");
  return r;
}

#endif

namespace {

// Where a captured stream goes: a fresh name outside the current directory.
std::string CaptureFile(const char* what) {
  // The counter rises on every call, so one run's two files get different numbers, such as -1.out
  // and -2.err.
  static int serial = 0;
  return (std::filesystem::temp_directory_path() /
          ("vorka-run-" + std::to_string(static_cast<long>(::getpid())) + "-" + std::to_string(++serial) + what))
      .string();
}

}  // namespace

ProcessResult RunProgram(const std::vector<std::string>& args) {
  // An empty args throws here. Only this copy is resolved to a path below; the child still
  // receives args unchanged.
  std::string program = args.at(0);
#ifdef _WIN32
  if (program.find_first_of("/\\") == std::string::npos) {
    char self[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, self, sizeof self);
    program = (std::filesystem::path(std::string(self, n)).parent_path() / program).string();
  }
#endif
  const std::string out = CaptureFile(".out");
  const std::string err = CaptureFile(".err");
  const int out_fd = capture::sys::OpenTruncated(out);
  const int err_fd = capture::sys::OpenTruncated(err);
  ProcessResult r;
  // If a file cannot be opened or the child does not start, r.code keeps its initial -1.
  if (out_fd >= 0 && err_fd >= 0) {
    capture::ChildProcess child;
    if (child.Start(program, args, {-1, out_fd, err_fd}) == 0) {
      const int status = child.Wait();
#ifdef _WIN32
      r.code = status;
#else
      r.code = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
#endif
    }
  }
  // Our descriptors are closed after the child has ended and before the files are removed, because
  // Windows may refuse to delete an open file.
  if (out_fd >= 0) ::close(out_fd);
  if (err_fd >= 0) ::close(err_fd);
  r.out = Slurp(out);
  r.err = Slurp(err);
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return r;
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false, quoted = false;
  for (const char c : text) {
    if (c == '\'' ) {
      quoted = !quoted;
      // A quote alone starts a word, which is how '' yields an empty one. Quotes also join with
      // their surroundings: 'b c'd becomes the single word "b cd".
      in_word = true;
    } else if (c == ' ' && !quoted) {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  // The last word has no space after it to push it. An unclosed quote takes the rest of the text,
  // spaces included, into this word.
  if (in_word) words.push_back(word);
  return words;
}

void ExpectUsageError(const ProcessResult& r, const std::string& program, const std::string& dir,
                      const std::string& what) {
  EXPECT_EQ(r.code, 64) << what << ": " << r.err;
  EXPECT_EQ(r.out, "") << what;
  EXPECT_EQ(r.err.rfind(program + ": ", 0), 0u) << what << ": " << r.err;
  const std::string end = " (see --help)\n";
  EXPECT_TRUE(r.err.size() >= end.size() && r.err.compare(r.err.size() - end.size(), end.size(), end) == 0)
      << what << ": " << r.err;
  // The first line end must also be the last character, which means exactly one line. Empty text
  // would pass here, as both sides become npos, but the checks above reject it.
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << what << ": one line, " << r.err;
  EXPECT_TRUE(std::filesystem::is_empty(dir)) << what << ": no module file, no output";
}

}  // namespace harness
