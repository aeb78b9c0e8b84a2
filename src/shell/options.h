#pragma once
// The command line of both programs: long options only, read by getopt_long
// from a table, so that each program takes `--opt value` and `--opt=value`
// alike and says every mistake the same way: one line that quotes what was
// typed and ends in "(see --help)". --help and --version come with every table.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace shell {

// One option of a program. The table is plain data with plain functions, so
// that the parser stays small in a program of 64 kB.
struct Option {
  const char* name;        // without the leading "--"
  const char* value_name;  // as shown in the help; nullptr: the option takes no value
  const char* help;        // one line of the help text
  // Takes the option's value (nullptr for an option without one) into the
  // program's settings; returns nullptr when it is good, else what a good
  // value looks like ("a number from 1 to 16").
  const char* (*take)(void* settings, const char* value);
};

struct Program {
  const char* name;      // as it appears in messages and in the version line
  const char* synopsis;  // the help's lines before the options, each with its line end
  const char* epilogue;  // the help's lines after them (keys, exit codes)
  std::span<const Option> options;
  void* settings;  // handed to every take and to check
  // Called once every option was taken: nullptr when they go together, else
  // why not (the text may live in the settings).
  const char* (*check)(void* settings);
};

enum class Action { kRun, kHelp, kVersion, kUsageError };

struct Parsed {
  Action action;
  // The help, the version line or the error line, with its line end; valid
  // until the next call.
  std::string_view text;
};

// Reads argv. At the first mistake it stops and returns the error line
// ("NAME: ... (see --help)"); --help and --version act as soon as they are read.
Parsed ParseCommandLine(const Program& program, int argc, char** argv);

// Exit code of a usage error.
constexpr int kUsageExit = 64;

// What a program does with its command line before anything else: a usage
// error is said on standard error (exit kUsageExit); the help or the
// version line goes to `write`, whose result is the exit code. Nothing
// when the program is to run.
std::optional<int> Respond(const Parsed& parsed, int (*write)(std::string_view text));

// The version, as the build was configured.
std::string_view Version();

// `text` between single quotes, fit for a one-line message: \n, \t, \\ and \'
// for those characters, \xNN for every other control byte and for each byte
// that is not part of valid UTF-8.
std::string Quote(std::string_view text);

// A number written as plain decimal digits only (no sign, no space), at most `max`.
bool ParseDecimal(std::string_view text, uint64_t max, uint64_t& out);
// "WxH", both numbers as ParseDecimal reads them, at most max_width and max_height.
bool ParseSize(std::string_view text, uint64_t max_width, uint64_t max_height, int& width, int& height);

// `dir` and `name` joined by exactly one slash ("/" and "a/" gain none).
std::string JoinPath(std::string_view dir, std::string_view name);

}  // namespace shell
