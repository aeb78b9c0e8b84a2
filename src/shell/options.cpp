#include "shell/options.h"

#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/fixed_text.h"
#include "platform/program.h"

#ifndef VORKA_VERSION
#error "VORKA_VERSION comes from the build (the project's version)"
#endif

namespace shell {

namespace {

// `count` bytes of `text` from `at`, which the caller keeps within it (no
// range check, and so no exception machinery, in a 64 kB program).
std::string_view Part(std::string_view text, std::size_t at, std::size_t count) { return {text.data() + at, count}; }

// getopt_long's codes for the table's options; --help and --version follow them.
constexpr int kFirstCode = 256;

// Bytes of the UTF-8 sequence that starts `text`, or 0 when it is not valid
// UTF-8 (overlong forms, surrogates and values above U+10FFFF included).
std::size_t Utf8Length(std::string_view text) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = b(0);
  std::size_t n = 0;
  uint32_t low = 0;
  uint32_t value = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2, low = 0x80, value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3, low = 0x800, value = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4, low = 0x10000, value = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() < n) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    if ((b(i) & 0xC0) != 0x80) return 0;
    value = value << 6 | (b(i) & 0x3F);
  }
  if (value < low || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  return n;
}

// The parser's messages and help, built without the heap.
using Text = platform::FixedText<8192>;

void AppendHex(Text& out, unsigned char byte) {
  static const char kDigits[] = "0123456789abcdef";
  out << "\\x" << kDigits[byte >> 4] << kDigits[byte & 15];
}

// Characters of a quoted argument that a message shows; a longer one is cut
// there, so that the line stays whole and readable.
constexpr int kMostQuoted = 200;

void AppendQuoted(Text& out, std::string_view text) {
  out << '\'';
  int shown = 0;
  for (std::size_t i = 0; i < text.size(); ++shown) {
    if (shown == kMostQuoted) {
      out << "\u2026";
      break;
    }
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      out << "\\n";
    } else if (c == '\t') {
      out << "\\t";
    } else if (c == '\\' || c == '\'') {
      out << '\\' << static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      AppendHex(out, c);
    } else if (c < 0x80) {
      out << static_cast<char>(c);
    } else if (const std::size_t n = Utf8Length(Part(text, i, text.size() - i)); n == 0) {
      AppendHex(out, c);
    } else if (c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
      // U+0080 to U+009F are control characters too (a terminal reads U+009B as CSI).
      AppendHex(out, c);
      AppendHex(out, static_cast<unsigned char>(text[i + 1]));
      i += 2;
      continue;
    } else {
      out << Part(text, i, n);
      i += n;
      continue;
    }
    ++i;
  }
  out << '\'';
}

// The one buffer the parser answers in.
Text g_text;

// "--name" or "--name VALUE" as the help's left column shows it.
void AppendSpelling(Text& out, const char* name, const char* value_name) {
  out << "--" << name;
  if (value_name != nullptr) out << ' ' << value_name;
}

std::string_view HelpText(const Program& program) {
  std::size_t width = std::string_view("--version").size();
  for (const Option& o : program.options) {
    const std::size_t w = 2 + std::strlen(o.name) + (o.value_name != nullptr ? 1 + std::strlen(o.value_name) : 0);
    width = std::max(width, w);
  }
  Text& text = g_text;
  text.Clear();
  text << program.synopsis << "\nOptions (a value may also follow an equals sign: --option=value):\n";
  const auto line = [&](const char* name, const char* value_name, const char* help) {
    text << "  ";
    const std::size_t start = text.size();
    AppendSpelling(text, name, value_name);
    text.Pad(start + width + 2);
    text << help << '\n';
  };
  for (const Option& o : program.options) line(o.name, o.value_name, o.help);
  line("help", nullptr, "show this help and exit");
  line("version", nullptr, "show the version and exit");
  if (program.epilogue != nullptr && *program.epilogue != '\0') text << '\n' << program.epilogue;
  return text.view();
}

// The start of a usage error line; the caller adds what went wrong, then Ending.
Text& UsageStart(const Program& program) {
  g_text.Clear();
  return g_text << program.name << ": ";
}

Parsed UsageEnd() { return {Action::kUsageError, (g_text << " (see --help)\n").view()}; }

}  // namespace

std::string_view Version() { return VORKA_VERSION; }

std::string Quote(std::string_view text) {
  Text quoted;
  AppendQuoted(quoted, text);
  return std::string(quoted.view());
}

bool ParseDecimal(std::string_view text, uint64_t max, uint64_t& out) {
  if (text.empty()) return false;
  uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    const auto digit = static_cast<uint64_t>(c - '0');
    if (digit > max || value > (max - digit) / 10) return false;  // value * 10 + digit > max
    value = value * 10 + digit;
  }
  out = value;
  return true;
}

bool ParseSize(std::string_view text, uint64_t max_width, uint64_t max_height, int& width, int& height) {
  const std::size_t x = text.find('x');
  uint64_t w = 0, h = 0;
  // (Not substr: its range check pulls in the exception machinery.)
  if (x == std::string_view::npos || !ParseDecimal({text.data(), x}, max_width, w) ||
      !ParseDecimal({text.data() + x + 1, text.size() - x - 1}, max_height, h)) {
    return false;
  }
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}

std::optional<int> Respond(const Parsed& parsed, int (*write)(std::string_view text)) {
  switch (parsed.action) {
    case Action::kUsageError:
      (void)platform::WriteAll(2, parsed.text);
      return kUsageExit;
    case Action::kHelp:
    case Action::kVersion:
      return write(parsed.text);
    case Action::kRun:
      break;
  }
  return std::nullopt;
}

std::string JoinPath(std::string_view dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  std::size_t end = dir.size();
  while (end > 1 && dir[end - 1] == '/') --end;
  dir = dir.substr(0, end);
  std::string path(dir);
  if (path != "/") path += '/';
  path += name;
  return path;
}

Parsed ParseCommandLine(const Program& program, int argc, char** argv) {
  // getopt_long's table: the program's options, --help, --version, the end.
  constexpr std::size_t kMostOptions = 32;
  option table[kMostOptions + 3] = {};
  const std::size_t count = std::min(program.options.size(), kMostOptions);
  for (std::size_t i = 0; i < count; ++i) {
    const Option& o = program.options[i];
    table[i] = {o.name, o.value_name != nullptr ? required_argument : no_argument, nullptr,
                kFirstCode + static_cast<int>(i)};
  }
  const int help_code = kFirstCode + static_cast<int>(count);
  const int version_code = help_code + 1;
  table[count] = {"help", no_argument, nullptr, help_code};
  table[count + 1] = {"version", no_argument, nullptr, version_code};
  const auto name_of = [&](int code) -> std::string_view { return table[code - kFirstCode].name; };

  opterr = 0;  // every message is ours
  optind = 0;  // a fresh scan, also when called again
  for (;;) {
    const int at = std::max(optind, 1);  // the argument getopt reads now
    int index = -1;
    // "+": stop at the first word that is not an option; ":": tell a missing value apart.
    const int code = getopt_long(argc, argv, "+:", table, &index);
    if (code == -1) break;
    const std::string_view typed = at < argc ? argv[at] : "";
    if (code == ':') {
      UsageStart(program) << "--" << name_of(optopt) << " needs a value";
      return UsageEnd();
    }
    // getopt_long also takes an unambiguous abbreviation; we take only whole
    // names, so that a new option never changes what an old command line means.
    // After "--", up to any "=".
    std::string_view written = typed.size() > 2 ? Part(typed, 2, typed.size() - 2) : std::string_view();
    written = Part(written, 0, std::min(written.size(), written.find('=')));
    if (code == '?' && optopt >= kFirstCode) {
      UsageStart(program) << "--" << name_of(optopt) << " takes no value";
      return UsageEnd();
    }
    if (code == '?' || written != table[index].name) {
      AppendQuoted(UsageStart(program) << "unknown option ", typed);
      return UsageEnd();
    }
    if (code == help_code) return {Action::kHelp, HelpText(program)};
    if (code == version_code) {
      g_text.Clear();
      return {Action::kVersion, (g_text << program.name << ' ' << Version() << '\n').view()};
    }
    const Option& o = program.options[static_cast<std::size_t>(code - kFirstCode)];
    if (const char* wanted = o.take(program.settings, o.value_name != nullptr ? optarg : nullptr)) {
      AppendQuoted(UsageStart(program) << "--" << o.name << " wants " << wanted << ", not ",
                   optarg != nullptr ? optarg : "");
      return UsageEnd();
    }
  }
  if (optind < argc) {
    AppendQuoted(UsageStart(program) << "unexpected argument ", argv[optind]);
    return UsageEnd();
  }
  if (program.check != nullptr) {
    if (const char* why = program.check(program.settings)) {
      UsageStart(program) << why;
      return UsageEnd();
    }
  }
  return {Action::kRun, {}};
}

}  // namespace shell
