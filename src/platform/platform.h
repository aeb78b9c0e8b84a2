#pragma once
// The operations the intro needs from the machine: an indexed 320x200 display
// with a 6-bit palette, the refresh wait, the key latch, millisecond waits,
// random numbers, the console, one file and the process exit. Everything above
// this header runs unchanged on the real (SDL) and the headless backend.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform {

// The display's geometry: the one set of screen constants.
constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr int kPageBytes = kWidth * kHeight;
constexpr int kLastX = kWidth - 1;   // the rightmost column
constexpr int kLastY = kHeight - 1;  // the bottom row
constexpr int kPaletteBytes = 3 * 256;  // red, green, blue of every entry

// Thrown by Exit: unwinds to the program's entry, which cleans up and returns
// the code. Nothing in the intro catches it.
struct ExitRequest {
  int code;
};

// Thrown out of a wait when the viewer closed the window; the sequencer then
// runs its normal shutdown at once.
struct WindowClosed {};

// Thrown out of a wait when SIGINT, SIGTERM or SIGHUP arrived; only the
// program's entry catches it (clean-up, then the signal is raised again).
struct Interrupted {
  int signal_number;
};

// ---- display ----
// Switches to the 320x200 256-colour mode: the screen is cleared and the
// palette is the mode's default. Fails with exit code 1 when no display opens.
void SetGraphicsMode();
// Back to text mode (the window closes). Harmless when already there.
void SetTextMode();
// Page 0: the 64000 bytes the viewer sees, always valid.
uint8_t* Screen();
// The live palette keeps only the low 6 bits of each component written.
void SetPaletteEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);
void GetPaletteEntry(uint8_t index, uint8_t& red, uint8_t& green, uint8_t& blue);
// The live palette itself, kPaletteBytes of 6-bit components (read-only view).
const uint8_t* LivePalette();

// One 64000-byte off-screen page, or nullptr when memory cannot be had.
uint8_t* AllocatePage();
void ReleasePage(uint8_t* page);

// ---- pacing and input ----
// Returns at the next display refresh (strictly after now).
void WaitRetrace();
// Waits ms milliseconds, presenting the screen at every refresh it passes.
void Delay(int ms);
// True once a key has been pressed (a latch: nothing ever clears it).
bool KeyHit();

// ---- random numbers ----
void SeedRandom();  // from the clock (the capture tool may fix the seed)
// A uniform value 0 <= r < n (n >= 1).
uint32_t Random(uint32_t n);

// ---- console and files ----
// Writes one line and a line end to the console, checked.
void ConsoleLine(std::string_view text);
// Creates a new file in the current directory holding `size` bytes and
// returns the name it got: `name` when that is free, else a fresh unique
// name beside it ("vorka-XXXXXX.mod" for "vorka.mod"). Nothing that exists
// is ever replaced, written or followed, whatever it is. Checked; the file is
// removed again on every way of ending until DeleteFile. The name stays
// valid until then.
const char* WriteNewFile(const char* name, const uint8_t* data, std::size_t size);
// Deletes a file WriteNewFile made, but only while its name still refers to
// that very file; a file gone or replaced meanwhile fails as not found.
void DeleteFile(const char* name);

// ---- ending ----
[[noreturn]] void Exit(int code);
// Ends with the run-time error code that errno value `err` stands for, after
// one line "<program>: <what>: <reason> (run-time error N)" on standard error.
[[noreturn]] void FailIo(int err, std::string_view what);
// One line on standard error and exit with `code`.
[[noreturn]] void Fail(int code, std::string_view message);

// The exit code of the classic run-time error for an errno value.
int ExitCodeForErrno(int err);

// ---- module player ----
// Detects a sound card: 0 when none is usable (then every other player
// operation does nothing). On success PlayerShutdown is registered to run on
// every way of ending.
int PlayerInit();
// What PlayerInit returns for the one card every backend offers: 44.1 kHz
// 16-bit stereo.
constexpr int kStereoCard = 3;
// Loads the module file; after its last position the song continues at
// `restart` (the module's own restart byte). A failed load leaves nothing to play.
void PlayerLoad(const char* file_name, int restart);
void PlayerStart(bool repeat);           // from order position 0
void PlayerStop();
void PlayerSetVolume(int volume);        // 0..64, larger taken as 64, from the next tick
void PlayerGetStatus(uint8_t status[8]); // per-channel levels, all 0 without a card

// ---- termination hooks ----
// Functions run once on every way of ending (normal, failure, signal), in the
// reverse order of registration. At most a handful are registered.
void AtTermination(void (*hook)());

}  // namespace platform
