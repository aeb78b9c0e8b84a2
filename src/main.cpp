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

// The run-time error numbers come from ExitCodeForErrno: 2 to 6, or 101 for anything it does not
// list.
constexpr char kEpilogue[] =
    "Keys:\n"
    "  any key            ends the show through its closing effect\n"
    "  Alt+Enter, F11     fullscreen on and off\n"
    "  closing the window ends the show at once\n"
    "\n"
    "Exit code: 0 when the show ended, 1 without a display, 64 for a usage\n"
    "error, or the run-time error number of a failed file or console write.\n";

// The option table's help and refusal texts spell these limits out as plain text, so a changed
// number must be changed there too.
constexpr int kMinWidth = 320, kMinHeight = 200, kMaxSide = 16384;
constexpr int kMaxScale = 16;

// Both size options write the same width and height in start, so the two flags are the only record
// of which were used.
struct Settings {
  platform::sdl::StartOptions start;
  bool window_given = false;
  bool scale_given = false;
};

Settings& Of(void* settings) { return *static_cast<Settings*>(settings); }

// Each handler stores its setting through the untyped pointer and returns null, or returns the
// accepted form as text and stores nothing.
constexpr shell::Option kOptions[] = {
    {"fullscreen", nullptr, "start in fullscreen at the desktop's resolution",
     [](void* s, const char*) -> const char* {
       Of(s).start.fullscreen = true;
       return nullptr;
     }},
    {"window", "WxH", "window size, from 320x200 to 16384x16384",
     [](void* s, const char* value) -> const char* {
       int w = 0, h = 0;
       // The parser is given only the upper limits; the lower ones are tested here, so 640x100 is
       // refused for its height.
       if (!shell::ParseSize(value, kMaxSide, kMaxSide, w, h) || w < kMinWidth || h < kMinHeight) {
         return "WxH from 320x200 to 16384x16384";
       }
       Of(s).start.window_width = w;
       Of(s).start.window_height = h;
       Of(s).window_given = true;
       return nullptr;
     }},
    {"scale", "N", "window size 320N x 240N, N from 1 to 16",
     [](void* s, const char* value) -> const char* {
       uint64_t n = 0;
       // Zero would give an empty window, so it is refused here. N = 3 gives 960x720, and the
       // largest, 16, gives 5120x3840, still within kMaxSide.
       if (!shell::ParseDecimal(value, kMaxScale, n) || n < 1) return "a number from 1 to 16";
       Of(s).start.window_width = 320 * static_cast<int>(n);
       Of(s).start.window_height = 240 * static_cast<int>(n);
       Of(s).scale_given = true;
       return nullptr;
     }},
    {"no-sound", nullptr, "play silently, as without a sound card",
     [](void* s, const char*) -> const char* {
       Of(s).start.no_sound = true;
       return nullptr;
     }},
#ifndef VORKA_SIZE_BUILD  // the 64 kB program plays its show once
    {"loop", nullptr, "play again, with a new seed, each time the show ends by itself",
     [](void* s, const char*) -> const char* {
       Of(s).start.loop = true;
       return nullptr;
     }},
#endif
};

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  // The check looks at the flags because the sizes cannot show a conflict: --window 640x480 and
  // --scale 2 leave the same numbers.
  const shell::Program program{"vorka", kSynopsis, kEpilogue, kOptions, &settings, [](void* s) -> const char* {
                                 return Of(s).window_given && Of(s).scale_given
                                            ? "--window and --scale exclude each other"
                                            : nullptr;
                               }};
  const shell::Parsed parsed = shell::ParseCommandLine(program, argc, argv);
  // The help and the version through the console the show writes to, so
  // that a failed write ends with the same line and run-time error code as
  // the show's own lines.
  if (const auto answered = shell::Respond(parsed, [](std::string_view text) {
        platform::InstallSignalHandlers();
        return platform::EndProgram(platform::RunProgram([&] {
          // ConsoleLine adds its own newline, so the text is cut at each one and passed on without
          // it. Text after the last newline would not be written, so it must end in one.
          for (std::size_t end; (end = text.find('\n')) != std::string_view::npos; text.remove_prefix(end + 1)) {
            platform::ConsoleLine({text.data(), end});
          }
        }));
      })) {
    return *answered;
  }

  // Stored before the show's body runs, because that body captures nothing and reads the loop
  // setting back through Start().
  platform::sdl::SetStartOptions(settings.start);
  platform::sdl::KeepSessionBusFromLaunching();
  platform::InstallSignalHandlers();
  // RunProgram turns the exceptions that end a show into an exit code after the clean-up;
  // EndProgram then catches a signal still pending.
  return platform::EndProgram(platform::RunProgram([] {
#ifndef VORKA_SIZE_BUILD
    if (platform::sdl::Start().loop) {
      // For party screens: only an end the viewer made stops it.
      while (sequencer::RunShow() == sequencer::Ending::kByItself && !platform::sdl::ViewerEnded()) {
      }
      // Without this return the intro would play once more after the loop had ended.
      return;
    }
#endif
    sequencer::RunIntro();
  }));
}
