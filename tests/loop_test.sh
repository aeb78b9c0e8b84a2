#!/usr/bin/env bash
# vorka --loop under Xvfb: a show that ends by itself is followed by a new
# one in the same window, kept open and black between them, each show with
# its own lines and its own module file; a key in the second show ends the
# program through the closing effect, leaving nothing behind.
set -euo pipefail
vorka="$(realpath "$1")"
here="$(cd "$(dirname "$0")" && pwd)"

. "$here/support/xvfb.sh"
require_tools import
start_xvfb
cd "$work"
export SDL_AUDIODRIVER=dummy

# Each show prints its detection line first and its closing line last.
shows_started() { grep -cx "Sound card detected successfully." out.txt || true; }
shows_closed() { grep -c "^VORKA, a 64 kB intro" out.txt || true; }

# The window's picture, as seen on the 800x600 screen.
shot() {
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$1"
}

"$vorka" --loop >out.txt 2>err.txt &
pid=$!
window_of "$pid"
first_window=$window
eval "$(xdotool getwindowgeometry --shell "$window")"
[ -f vorka.mod ] || fail "no module file while the first show plays"

# The first show runs its two minutes, then closes with its line ...
for _ in $(seq 1400); do [ "$(shows_closed)" -ge 1 ] && break; kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
[ "$(shows_closed)" = 1 ] || fail "the first show did not end by itself: $(cat out.txt) $(cat err.txt)"
# ... while its music fades out under a black window that stays open.
shot gap.png
[ "$(convert gap.png -format '%[fx:maxima.r+maxima.g+maxima.b]' info:)" = 0 ] ||
  fail "the window is not black between the shows"

for _ in $(seq 100); do [ "$(shows_started)" -ge 2 ] && break; sleep 0.1; done
[ "$(shows_started)" = 2 ] || fail "no second show started: $(cat out.txt)"
kill -0 "$pid" 2>/dev/null || fail "the program ended after the first show"
sleep 0.5
window_of "$pid"
[ "$window" = "$first_window" ] || fail "the second show opened a new window"
eval "$(xdotool getwindowgeometry --shell "$window")"
[ "$WIDTH" = 640 ] && [ "$HEIGHT" = 480 ] || fail "the window is ${WIDTH}x${HEIGHT} in the second show"
[ -f vorka.mod ] || fail "no module file while the second show plays"
ls vorka-*.mod >/dev/null 2>&1 && fail "the first show's module file piled up beside the second's"

# A key in the second show: the closing effect, black with a white line
# across the middle, then the end of the program.
sleep 3
xdotool windowfocus --sync "$window" key space || fail "could not send a key"
seen=false
for _ in $(seq 25); do
  shot effect.png
  top="$(convert effect.png -crop "${WIDTH}x$((HEIGHT / 4))+0+0" -format '%[fx:maxima]' info:)"
  middle="$(convert effect.png -crop "${WIDTH}x$((HEIGHT / 20))+0+$((HEIGHT * 19 / 40))" -format '%[fx:maxima]' info:)"
  if [ "$top" = 0 ] && [ "$middle" = 1 ]; then seen=true; break; fi
  sleep 0.2
done
$seen || fail "no closing effect after the key"
status_of "$pid"
[ "$status" = 0 ] || fail "exit status $status after a key in the second show ($(cat err.txt))"
[ "$(shows_started)" = 2 ] && [ "$(shows_closed)" = 2 ] || fail "the lines of two shows expected: $(cat out.txt)"
[ "$(wc -l <out.txt)" = 4 ] || fail "more than each show's two lines: $(cat out.txt)"
[ ! -s err.txt ] || fail "standard error not empty: $(cat err.txt)"
ls vorka*.mod >/dev/null 2>&1 && fail "a module file left behind"
xdotool search --name '^VORKA$' >/dev/null 2>&1 && fail "the window is still open after the end"

echo "loop test passed"
