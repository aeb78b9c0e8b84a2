#include "shell/options.h"

#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#ifndef VORKA_VERSION
#error "VORKA_VERSION comes from the build (the project's version)"
#endif

namespace shell {

namespace {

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

void AppendHex(std::string& out, unsigned char byte) {
  static const char kDigits[] = "0123456789abcdef";
  out += "\\x";
  out += kDigits[byte >> 4];
  out += kDigits[byte & 15];
}

std::string HelpText(const Program& program) {
  struct Line {
    std::string left;
    const char* help;
  };
  std::vector<Line> lines;
  for (const Option& o : program.options) {
    std::string left = std::string("--") + o.name;
    if (o.value_name != nullptr) left += std::string(" ") + o.value_name;
    lines.push_back({left, o.help});
  }
  lines.push_back({"--help", "show this help and exit"});
  lines.push_back({"--version", "show the version and exit"});
  std::size_t width = 0;
  for (const Line& l : lines) width = std::max(width, l.left.size());
  std::string text = program.synopsis;
  text += "\nOptions (a value may also follow an equals sign: --option=value):\n";
  for (const Line& l : lines) {
    text += "  " + l.left + std::string(width + 2 - l.left.size(), ' ') + l.help + "\n";
  }
  if (program.epilogue != nullptr && *program.epilogue != '\0') {
    text += "\n";
    text += program.epilogue;
  }
  return text;
}

Parsed UsageError(const Program& program, const std::string& message) {
  return {Action::kUsageError, std::string(program.name) + ": " + message + " (see --help)\n"};
}

}  // namespace

std::string_view Version() { return VORKA_VERSION; }

std::string Quote(std::string_view text) {
  std::string out = "'";
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\\' || c == '\'') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      AppendHex(out, c);
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (const std::size_t n = Utf8Length(text.substr(i)); n == 0) {
      AppendHex(out, c);
    } else if (c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
      // U+0080 to U+009F are control characters too (a terminal reads U+009B as CSI).
      AppendHex(out, c);
      AppendHex(out, static_cast<unsigned char>(text[i + 1]));
      i += 2;
      continue;
    } else {
      out.append(text.substr(i, n));
      i += n;
      continue;
    }
    ++i;
  }
  return out + "'";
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

int WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

Parsed ParseCommandLine(const Program& program, int argc, char** argv) {
  const int count = static_cast<int>(program.options.size());
  const int help_code = kFirstCode + count;
  const int version_code = help_code + 1;
  std::vector<option> table;
  for (int i = 0; i < count; ++i) {
    const Option& o = program.options[static_cast<std::size_t>(i)];
    table.push_back({o.name, o.value_name != nullptr ? required_argument : no_argument, nullptr, kFirstCode + i});
  }
  table.push_back({"help", no_argument, nullptr, help_code});
  table.push_back({"version", no_argument, nullptr, version_code});
  table.push_back({nullptr, 0, nullptr, 0});
  const auto name_of = [&](int code) -> std::string {
    if (code == help_code) return "--help";
    if (code == version_code) return "--version";
    return std::string("--") + program.options[static_cast<std::size_t>(code - kFirstCode)].name;
  };

  opterr = 0;  // every message is ours
  optind = 0;  // a fresh scan, also when called again
  for (;;) {
    const int at = std::max(optind, 1);  // the argument getopt reads now
    int index = -1;
    // "+": stop at the first word that is not an option; ":": tell a missing value apart.
    const int code = getopt_long(argc, argv, "+:", table.data(), &index);
    if (code == -1) break;
    const std::string_view typed = at < argc ? argv[at] : "";
    if (code == ':') return UsageError(program, name_of(optopt) + " needs a value");
    if (code == '?') {
      if (optopt >= kFirstCode) return UsageError(program, name_of(optopt) + " takes no value");
      return UsageError(program, "unknown option " + Quote(typed));
    }
    // getopt_long also takes an unambiguous abbreviation; we take only whole
    // names, so that a new option never changes what an old command line means.
    std::string_view written = typed.substr(2);  // after "--", up to any "="
    written = written.substr(0, written.find('='));
    if (written != table[static_cast<std::size_t>(index)].name) {
      return UsageError(program, "unknown option " + Quote(typed));
    }
    if (code == help_code) return {Action::kHelp, HelpText(program)};
    if (code == version_code) return {Action::kVersion, std::string(program.name) + " " + std::string(Version()) + "\n"};
    const Option& o = program.options[static_cast<std::size_t>(code - kFirstCode)];
    const std::string wanted = o.take(o.value_name != nullptr ? optarg : nullptr);
    if (!wanted.empty()) {
      return UsageError(program, name_of(code) + " wants " + wanted + ", not " + Quote(optarg != nullptr ? optarg : ""));
    }
  }
  if (optind < argc) return UsageError(program, "unexpected argument " + Quote(argv[optind]));
  if (program.check) {
    if (const std::string why = program.check(); !why.empty()) return UsageError(program, why);
  }
  return {Action::kRun, ""};
}

}  // namespace shell
