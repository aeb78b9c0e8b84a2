#pragma once
// Test helpers: fresh program state on the headless platform, whole runs of
// the intro in-process, and a private working directory per test.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/headless/headless.h"

namespace harness {

// The state right after start-up's display steps: graphics mode, pages 1 and
// 2, all black, page 0 active, the stored assets prepared (palette live).
// The clock starts at 0 and no pictures have been taken.
void FreshScreen(platform::headless::Config config = {});

// One whole run of the intro on the headless platform.
struct Run {
  int exit_code = -1;
  int64_t pictures = 0;
  std::vector<std::string> trace;  // as the capture tool writes it
  std::string console;             // the console lines, each with its line end
};
Run RunIntro(platform::headless::Config config);

// Trace lines whose event (the part after PICTURE and TIME_MS) starts with `prefix`.
std::vector<std::string> Events(const Run& run, const std::string& prefix);

// Makes a new empty directory and enters it; leaves and removes it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string previous_;
};

// A page as a 64000-byte copy, for whole-picture comparisons.
using Picture = std::vector<uint8_t>;
Picture Copy(const uint8_t* page);

// Equal pictures, or how many pixels differ and the first of them.
::testing::AssertionResult SamePicture(const Picture& actual, const Picture& expected);

// Runs a shell command and returns its exit status (as from WEXITSTATUS, or 128 + signal).
int Shell(const std::string& command);

// What a program said and how it ended.
struct ProcessResult {
  int code = -1;
  std::string out;
  std::string err;
};

// Runs a shell command with its standard output and error captured in files
// outside the current directory, so a test can check that directory stays as
// it was. `stdout_to`, when given, is the command's own redirection of
// standard output instead (">&-", ">/dev/full"), and `out` stays empty.
ProcessResult RunCaptured(const std::string& command, const std::string& stdout_to = "");

// Runs the program args[0] with `args` directly, no shell between, its
// standard input the null device and its standard output and error captured
// in files outside the current directory. args[0] is a path; on Windows a
// bare name is the program of that name beside the test program (never one
// in the current folder or on the PATH). `code` is the exit code, or 128 +
// the signal that ended it.
ProcessResult RunProgram(const std::vector<std::string>& args);

// Words as a shell splits them, for the tests' simple command lines: at
// spaces, with '...' quoting (so '' is an empty word).
std::vector<std::string> Words(const std::string& text);

// A refused command line: exit 64 and nothing started. Nothing on standard
// output, one line on standard error that starts with "`program`: " and ends
// in "(see --help)", and the directory `dir` still empty. `what` names the case.
void ExpectUsageError(const ProcessResult& r, const std::string& program, const std::string& dir,
                      const std::string& what);

// A whole file's bytes ("" when it cannot be read), and a text's lines.
std::string Slurp(const std::string& path);
std::vector<std::string> Lines(const std::string& text);

}  // namespace harness
