#pragma once
// How the viewer asked the window program to start (its command line), and
// the start-up step that keeps it from running other programs.
namespace platform::sdl {

struct StartOptions {
  bool fullscreen = false;  // at the desktop's resolution
  // The window's size, also after leaving fullscreen; 0: the largest
  // 320n x 240n that fits the desktop.
  int window_width = 0;
  int window_height = 0;
  bool no_sound = false;  // as if no sound card were there
  // Shows follow each other in one window until the viewer ends one.
  bool loop = false;
};

// Set once, before the show starts.
void SetStartOptions(const StartOptions& options);
const StartOptions& Start();

// After a show that ended by itself: whether the viewer has ended the
// loop meanwhile (a key, or the window closed during the music's fade).
bool ViewerEnded();

// Without a session bus, libdbus would start dbus-launch for SDL's D-Bus
// connection. Run before anything of SDL starts.
void KeepSessionBusFromLaunching();

}  // namespace platform::sdl
