// The command line of both programs as processes: what each option case
// exits with, which stream it writes to, and that a usage error starts
// nothing; and the message helpers they share.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "shell/options.h"
#include "support/harness.h"

// POSIX leaves this declaration to the program. RunProgram walks the array to its null end to
// build the child's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using harness::Slurp;
using Result = harness::ProcessResult;

// Runs `program` with exactly `args` (no shell in between) in the current
// directory, without a display and with SDL's silent sound driver: a show
// that started would say "Sound card detected successfully.", leave its
// module file being written and end with exit 1.
Result RunProgram(const std::string& program, const std::vector<std::string>& args) {
  // The process id keeps test processes that run at the same time from sharing capture files.
  // Within one process the runs follow each other, so one pair of names is enough. The files have
  // names of their own beside the test's TempDir, so they don't count as something the program
  // left there.
  const std::string base = (fs::temp_directory_path() / ("vorka-cli-" + std::to_string(::getpid()))).string();
  std::vector<std::string> env_strings;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    // Without a '=' find returns npos and substr keeps the whole entry as the name.
    const std::string name = entry.substr(0, entry.find('='));
    // The two display variables go so that no window can open on the desktop of whoever runs the
    // tests. A video driver taken from the environment could get by without a display, and an
    // inherited audio driver would stand beside the one added below, so both go too.
    if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "SDL_VIDEODRIVER" && name != "SDL_AUDIODRIVER") {
      env_strings.push_back(entry);
    }
  }
  env_strings.push_back("SDL_AUDIODRIVER=dummy");
  // These are bare pointers into env_strings, so they are collected after its last push_back. A
  // later one could move the strings and leave the pointers dangling. The words and argv below
  // follow the same order.
  std::vector<char*> env;
  for (std::string& s : env_strings) env.push_back(s.data());
  env.push_back(nullptr);
  // By convention the first word is the program itself; the arguments proper start at argv[1].
  std::vector<std::string> words = {program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  // The file actions are carried out in the child, so the test's own standard output and error
  // stay where they are.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // O_TRUNC matters because the names are used again on each run: without it a short output would
  // keep the tail of a longer earlier one.
  posix_spawn_file_actions_addopen(&actions, 1, (base + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, (base + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  Result r;
  // posix_spawn takes the program as a path and doesn't search PATH. It returns 0 on success and
  // an error number otherwise.
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), env.data()) == 0) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A death by signal is reported as a shell does it: signal 11 gives 139, which cannot pass for
    // the 0, 1 or 64 that the tests expect.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  // The child has been waited for by now, so its output is complete. It has to be read before the
  // files are removed.
  r.out = Slurp(base + ".out");
  r.err = Slurp(base + ".err");
  fs::remove(base + ".out");
  fs::remove(base + ".err");
  return r;
}

// The command line as a message shows it.
std::string Describe(const std::string& program, const std::vector<std::string>& args) {
  // A path without a slash works too: rfind gives npos, and npos + 1 wraps to 0, which keeps the
  // whole name.
  std::string what = program.substr(program.rfind('/') + 1);
  for (const std::string& a : args) {
    what += ' ';
    // Quoting keeps the test's own messages readable: an argument with a newline stays on one
    // line, and the one of 20000 characters is cut.
    what += shell::Quote(a);
  }
  return what;
}

// Joins n copies of a part that may be several bytes long, such as a UTF-8 character or an escape.
// Zero or a negative n gives an empty string.
std::string Times(const std::string& part, int n) {
  std::string all;
  while (n-- > 0) all += part;
  return all;
}

// A quoted argument cut short: what was shown, then an ellipsis.
std::string CutQuote(const std::string& shown) { return "'" + shown + "\u2026'"; }

// These live as long as the program, so the case tables below can hold references to them instead
// of copies.
const std::string kVorka = VORKA_BINARY_PATH;
const std::string kCapture = VORKA_CAPTURE_PATH;
const std::string kVersion = VORKA_PROJECT_VERSION;

// Each row runs in a fresh TempDir. ExpectUsageError gets the result, the program's name and that
// directory; this test adds that the message names the culprit. Exit code 64 is EX_USAGE of
// sysexits.h.
TEST(CommandLine, UsageErrorsOfBothProgramsSayOneLineExit64AndStartNothing) {
  struct Case {
    const std::string& program;
    std::vector<std::string> args;
    std::string quoted;  // what the line must quote or name
  };
  // The number rows sit one step outside the limits: 319x200 and 320x199 below the smallest
  // window, 16385 above the largest side, 0 and 17 around the scales 1 to 16. "--window
  // --fullscreen" shows that an option takes the next word as its value even when that looks like
  // an option. After "--" a word is a plain argument, which vorka refuses.
  const std::vector<Case> cases = {
      {kVorka, {"--bogus"}, "'--bogus'"},
      {kVorka, {"--bogus=1"}, "'--bogus=1'"},
      {kVorka, {"-h"}, "'-h'"},
      {kVorka, {"--fulls"}, "'--fulls'"},  // no abbreviations
      {kVorka, {"--window"}, "--window needs a value"},
      {kVorka, {"--window="}, "''"},
      {kVorka, {"--window", "319x200"}, "'319x200'"},
      {kVorka, {"--window", "320x199"}, "'320x199'"},
      {kVorka, {"--window=16385x600"}, "'16385x600'"},
      {kVorka, {"--window", "640x16385"}, "'640x16385'"},
      {kVorka, {"--window", "640x480x2"}, "'640x480x2'"},
      {kVorka, {"--window", "640*480"}, "'640*480'"},
      {kVorka, {"--window", " 640x480"}, "' 640x480'"},
      {kVorka, {"--window", "+640x480"}, "'+640x480'"},
      {kVorka, {"--window", "--fullscreen"}, "'--fullscreen'"},
      {kVorka, {"--scale", "0"}, "'0'"},
      {kVorka, {"--scale=17"}, "'17'"},
      {kVorka, {"--scale", "-1"}, "'-1'"},
      {kVorka, {"--scale", "2.0"}, "'2.0'"},
      {kVorka, {"--scale", "99999999999999999999999"}, "'99999999999999999999999'"},
      {kVorka, {"--scale", "2", "--window", "640x480"}, "--window and --scale exclude each other"},
      {kVorka, {"--window=640x480", "--scale=2"}, "--window and --scale exclude each other"},
      {kVorka, {"--fullscreen=yes"}, "--fullscreen takes no value"},
      {kVorka, {"--no-sound=1"}, "--no-sound takes no value"},
      {kVorka, {"--help=1"}, "--help takes no value"},
      {kVorka, {"--no-sound", "extra"}, "'extra'"},
      {kVorka, {"--", "--no-sound"}, "'--no-sound'"},
      {kVorka, {"--window", "a\nb"}, "'a\\nb'"},
      // A whole line at any length: the argument is cut after 200 characters.
      {kVorka, {"--window", std::string(20000, '9')}, CutQuote(Times("9", 200)) + " (see --help)\n"},
      {kCapture, {std::string(20000, 'x')}, CutQuote(Times("x", 200)) + " (see --help)\n"},
      {kCapture, {"--bogus"}, "'--bogus'"},
      {kCapture, {"--seed"}, "--seed needs a value"},
      {kCapture, {"--seed=x"}, "'x'"},
      {kCapture, {"--key-at", "1", "--first=9", "--last=3"}, "--first must not come after --last"},
      {kCapture, {"--fra", "x"}, "'--fra'"},
      {kCapture, {"--version=2"}, "--version takes no value"},
  };
  for (const Case& c : cases) {
    const std::string what = Describe(c.program, c.args);
    harness::TempDir dir;
    const Result r = RunProgram(c.program, c.args);
    harness::ExpectUsageError(r, c.program == kVorka ? "vorka" : "vorka-capture", dir.path(), what);
    // A search leaves the rest of the wording free. For the two long arguments the text runs on to
    // the newline, so there the end of the line is fixed as well.
    EXPECT_NE(r.err.find(c.quoted), std::string::npos) << what << ": " << r.err;
  }
}

// Neither option may leave a file behind or write to standard error, and both exit with 0.
TEST(CommandLine, HelpAndVersionGoToStandardOutputAndStartNothing) {
  struct Case {
    const std::string& program;
    std::vector<std::string> args;
    std::vector<std::string> contains;  // for --help: every option, and for vorka the keys
  };
  const std::vector<Case> cases = {
      {kVorka, {"--version"}, {}},
      {kVorka, {"--help"}, {"--fullscreen", "--window WxH", "--scale N", "--no-sound", "--help", "--version",
                            "Alt+Enter", "F11", "any key"}},
      {kVorka, {"--scale", "3", "--help", "--bogus"}, {"--fullscreen"}},  // --help acts when it is read
      {kCapture, {"--version"}, {}},
      {kCapture, {"--help"}, {"--seed N", "--key-at K", "--no-sound", "--frames DIR", "--first A", "--last B",
                              "--trace FILE", "--wav FILE", "--help", "--version"}},
  };
  for (const Case& c : cases) {
    const std::string what = Describe(c.program, c.args);
    harness::TempDir dir;
    const Result r = RunProgram(c.program, c.args);
    EXPECT_EQ(r.code, 0) << what;
    EXPECT_EQ(r.err, "") << what;
    // An empty list marks a --version row, whose whole output is compared: the program's file
    // name, a space, the version and a newline. Help texts are searched for the listed pieces
    // instead.
    if (c.contains.empty()) {
      EXPECT_EQ(r.out, c.program.substr(c.program.rfind('/') + 1) + " " + kVersion + "\n") << what;
    }
    for (const std::string& text : c.contains) EXPECT_NE(r.out.find(text), std::string::npos) << what << ": " << text;
    EXPECT_TRUE(fs::is_empty(dir.path())) << what;
  }
}

// These cases need a shell for the redirection, so they go through RunCaptured instead of
// RunProgram. On Linux /dev/full opens normally but fails writes with "No space left on device",
// while ">&-" starts the program with standard output closed, so a write gives "Bad file
// descriptor".
TEST(CommandLine, AHelpOrVersionThatCannotBeWrittenSaysSoOnStandardError) {
  struct Case {
    std::string command;
    std::string stdout_to;
    int code;
    std::string err;
  };
  // The programs differ in their exit codes: vorka ends with the run-time error number that its
  // message names, 101 or 6, and vorka-capture with 74, EX_IOERR of sysexits.h. The single quotes
  // keep a path with spaces one word for the shell.
  const std::vector<Case> cases = {
      // vorka writes them to its console, so they fail as the show's own lines do.
      {"'" + kVorka + "' --version", ">/dev/full", 101,
       "vorka: cannot write to the console: No space left on device (run-time error 101)\n"},
      {"'" + kVorka + "' --help", ">&-", 6, "vorka: cannot write to the console: Bad file descriptor (run-time error 6)\n"},
      {"'" + kCapture + "' --help", ">/dev/full", 74,
       "vorka-capture: cannot write to standard output: No space left on device\n"},
  };
  for (const Case& c : cases) {
    harness::TempDir dir;
    const Result r = harness::RunCaptured(c.command, c.stdout_to);
    EXPECT_EQ(r.code, c.code) << c.command;
    EXPECT_EQ(r.err, c.err) << c.command;
    EXPECT_TRUE(fs::is_empty(dir.path())) << c.command;
  }
}

// The accepted ends of the ranges are here: windows of 320x200 and 16384x16384, scales 16 and 1,
// and the seed 4294967295, the largest 32-bit number. Giving --scale twice is no error, and
// --fullscreen goes with either size option.
TEST(CommandLine, GoodOptionsStartTheShowInEitherForm) {
  struct Case {
    const std::string& program;
    std::vector<std::string> args;
    int code;
    std::string console;  // the whole standard output
  };
  const std::string detected = "Sound card detected successfully.\n";
  const std::string none = "No sound card detected.\n";
  // Without a display vorka gets as far as opening the window (exit 1);
  // the sound card line tells what --no-sound did.
  const std::vector<Case> cases = {
      {kVorka, {}, 1, detected},
      {kVorka, {"--no-sound"}, 1, none},
      {kVorka, {"--fullscreen", "--scale", "2"}, 1, detected},
      {kVorka, {"--window=320x200", "--fullscreen", "--no-sound"}, 1, none},
      {kVorka, {"--window", "16384x16384"}, 1, detected},
      {kVorka, {"--scale=16", "--scale", "1"}, 1, detected},
      {kCapture, {"--seed=1", "--key-at=0", "--no-sound"}, 0, none},
      {kCapture, {"--seed", "4294967295", "--key-at", "0"}, 0, detected},
  };
  for (const Case& c : cases) {
    const std::string what = Describe(c.program, c.args);
    harness::TempDir dir;
    const Result r = RunProgram(c.program, c.args);
    EXPECT_EQ(r.code, c.code) << what << ": " << r.err;
    // Compares the start of the output. substr stops at the end of a shorter output, so a missing
    // line shows as a mismatch and doesn't throw.
    EXPECT_EQ(r.out.substr(0, c.console.size()), c.console) << what;
    if (c.code == 1) {
      // rfind with position 0 can match at the very start alone, so this asks whether the message
      // begins with the text.
      EXPECT_EQ(r.err.rfind("vorka: cannot open a display", 0), 0u) << what << ": " << r.err;
    }
    EXPECT_TRUE(fs::is_empty(dir.path())) << what << ": the module file is removed";
  }
}

// Calls Quote directly. Newline and tab get short escapes, a quote or backslash gets a backslash,
// and other control bytes and malformed UTF-8 become \xNN byte by byte. Well-formed printable
// UTF-8 passes unchanged. The limit counts characters of the argument, not of the result: 250
// bytes of \x01 give 200 escapes, 800 characters in all.
TEST(CommandLine, MessagesQuoteArgumentsAsOneReadableLine) {
  struct Case {
    std::string text;
    std::string quoted;
  };
  // The text with U+009B is written as two literals because a hex escape takes in all hex digits
  // that follow, so "31" would become part of it. The zero byte is appended separately because a C
  // string would end there.
  const std::vector<Case> cases = {
      {"plain/dir", "'plain/dir'"},
      {"", "''"},
      {"a\nb\tc", "'a\\nb\\tc'"},
      {"it's a\\b", "'it\\'s a\\\\b'"},
      {std::string("\x1b[2J\x7f\r", 6) + std::string(1, '\0'), "'\\x1b[2J\\x7f\\x0d\\x00'"},
      {"gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x90\x94", "'gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x90\x94'"},
      {"\xff\xfe", "'\\xff\\xfe'"},
      {"\xc3(", "'\\xc3('"},                   // a lead byte without its continuation
      {"\xe2\x82", "'\\xe2\\x82'"},            // cut short at the end
      {"\xc0\xaf", "'\\xc0\\xaf'"},            // overlong "/"
      {"\xed\xa0\x80", "'\\xed\\xa0\\x80'"},   // a surrogate
      {"\xf4\x90\x80\x80", "'\\xf4\\x90\\x80\\x80'"},  // above U+10FFFF
      {"\xc2\x9b" "31m", "'\\xc2\\x9b31m'"},     // U+009B, a terminal's CSI
      // Cut after 200 characters, however many bytes each takes.
      {Times("a", 200), Times("'", 1).append(200, 'a').append(1, '\'')},
      {Times("a", 201), CutQuote(Times("a", 200))},
      {Times("\xc3\xbc", 300), CutQuote(Times("\xc3\xbc", 200))},
      {Times("\x01", 250), CutQuote(Times("\\x01", 200))},
  };
  // The failure message shows the expected quoting, as the raw text may hold control bytes.
  for (const Case& c : cases) EXPECT_EQ(shell::Quote(c.text), c.quoted) << c.quoted;
}

// The limit given to ParseDecimal is itself allowed: 16 passes with a limit of 16 and 17 doesn't.
// Leading zeros are accepted; signs, blanks, hexadecimal and exponents aren't.
// 18446744073709551616 is one more than 64 bits can hold and must be refused, not wrap round to 0.
TEST(CommandLine, NumbersArePlainDigitsAndPathsJoinWithOneSlash) {
  struct Number {
    std::string text;
    uint64_t max;
    bool good;
    uint64_t value;
  };
  const std::vector<Number> numbers = {
      {"0", 10, true, 0},           {"007", 10, true, 7},         {"4294967295", 4294967295, true, 4294967295},
      {"4294967296", 4294967295, false, 0}, {"18446744073709551616", UINT64_MAX, false, 0},
      {"", 10, false, 0},           {" 5", 10, false, 0},         {"5 ", 10, false, 0},
      {"+5", 10, false, 0},         {"-0", 10, false, 0},         {"\t7", 10, false, 0},
      {"0x5", 10, false, 0},        {"5e0", 10, false, 0},        {"7", 5, false, 0},
      {"16", 16, true, 16},         {"17", 16, false, 0},
  };
  for (const Number& n : numbers) {
    // No row expects 12345, so a parser that reports success without storing a value is caught.
    // After a refusal the value isn't looked at.
    uint64_t value = 12345;
    EXPECT_EQ(shell::ParseDecimal(n.text, n.max, value), n.good) << shell::Quote(n.text);
    if (n.good) {
      EXPECT_EQ(value, n.value) << n.text;
    }
  }
  struct Join {
    std::string dir;
    std::string want;
  };
  // Trailing slashes shrink to the single one that joins the parts, and a directory made of
  // slashes alone stays the root: "//" gives "/000001.png".
  for (const Join& j : std::vector<Join>{{"/", "/000001.png"},
                                         {"//", "/000001.png"},
                                         {"shots", "shots/000001.png"},
                                         {"shots/", "shots/000001.png"},
                                         {"shots///", "shots/000001.png"},
                                         {"/tmp/a", "/tmp/a/000001.png"},
                                         {".", "./000001.png"}}) {
    EXPECT_EQ(shell::JoinPath(j.dir, "000001.png"), j.want) << j.dir;
  }
}

}  // namespace
