// vorka: the intro in a window. Its options shape only the window and the
// sound around the show; without options it starts as it always did.
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/program.h"
#include "platform/sdl/start.h"
#include "sequencer/sequencer.h"
#include "shell/options.h"

namespace {

constexpr char kSynopsis[] =
    "usage: vorka [options]\n"
    "Plays VORKA, the 64 kB intro by DEMO TEAM, in a window with its music.\n";

constexpr char kEpilogue[] =
    "Keys:\n"
    "  any key            ends the show through its closing effect\n"
    "  Alt+Enter, F11     fullscreen on and off\n"
    "  closing the window ends the show at once\n"
    "\n"
    "Exit code: 0 when the show ended, 1 without a display, 64 for a usage\n"
    "error, or the run-time error number of a failed file or console write.\n";

constexpr int kMinWidth = 320, kMinHeight = 200, kMaxSide = 16384;
constexpr int kMaxScale = 16;

}  // namespace

int main(int argc, char** argv) {
  platform::sdl::StartOptions start;
  bool window_given = false;
  bool scale_given = false;
  const shell::Option options[] = {
      {"fullscreen", nullptr, "start in fullscreen at the desktop's resolution",
       [&](const char*) {
         start.fullscreen = true;
         return std::string();
       }},
      {"window", "WxH", "window size, from 320x200 to 16384x16384",
       [&](const char* value) {
         const std::string text = value;
         const std::size_t x = text.find('x');
         uint64_t w = 0, h = 0;
         if (x == std::string::npos || !shell::ParseDecimal(text.substr(0, x), kMaxSide, w) ||
             !shell::ParseDecimal(text.substr(x + 1), kMaxSide, h) || w < kMinWidth || h < kMinHeight) {
           return std::string("WxH from 320x200 to 16384x16384");
         }
         start.window_width = static_cast<int>(w);
         start.window_height = static_cast<int>(h);
         window_given = true;
         return std::string();
       }},
      {"scale", "N", "window size 320N x 240N, N from 1 to 16",
       [&](const char* value) {
         uint64_t n = 0;
         if (!shell::ParseDecimal(value, kMaxScale, n) || n < 1) return std::string("a number from 1 to 16");
         start.window_width = 320 * static_cast<int>(n);
         start.window_height = 240 * static_cast<int>(n);
         scale_given = true;
         return std::string();
       }},
      {"no-sound", nullptr, "play silently, as without a sound card",
       [&](const char*) {
         start.no_sound = true;
         return std::string();
       }},
  };
  const shell::Program program{"vorka", kSynopsis, kEpilogue, options, [&] {
                                 return window_given && scale_given ? std::string("--window and --scale exclude each other")
                                                                    : std::string();
                               }};
  const shell::Parsed parsed = shell::ParseCommandLine(program, argc, argv);
  switch (parsed.action) {
    case shell::Action::kUsageError:
      (void)shell::WriteAll(2, parsed.text);
      return shell::kUsageExit;
    case shell::Action::kHelp:
    case shell::Action::kVersion:
      // Through the console the show writes to, so that a failed write ends
      // with the same line and run-time error code as the show's own lines.
      platform::InstallSignalHandlers();
      return platform::RunProgram([&] {
        std::string_view text = parsed.text;
        for (std::size_t end; (end = text.find('\n')) != std::string_view::npos; text.remove_prefix(end + 1)) {
          platform::ConsoleLine(text.substr(0, end));
        }
      });
    case shell::Action::kRun:
      break;
  }

  platform::sdl::SetStartOptions(start);
  platform::sdl::KeepSessionBusFromLaunching();
  platform::InstallSignalHandlers();
  return platform::RunProgram([] {
    sequencer::ResetAll();
    sequencer::RunIntro();
  });
}
