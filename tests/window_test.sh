#!/usr/bin/env bash
# The real window under Xvfb: the show starts in a 4:3 window with its icon, a key press
# ends it through the closing effect, and the program exits 0 leaving no
# module file behind; SIGTERM ends it at once with the signal's status.
set -euo pipefail
vorka="$(realpath "$1")"
here="$(cd "$(dirname "$0")" && pwd)"

. "$here/support/xvfb.sh"
require_tools import xprop
start_xvfb
cd "$work"
export SDL_AUDIODRIVER=dummy

# --- a key press ends the show ---
env --default-signal=INT,QUIT "$vorka" >out.txt 2>err.txt &
pid=$!
wait_for_window
[ -f vorka.mod ] || fail "vorka.mod does not exist while the music plays"
sleep 2
# The window's icon is the 64 px hen, pixel for pixel (as ARGB words).
xprop -id "$window" -notype 32c _NET_WM_ICON | sed 's/^[^=]*= *//; s/, */\n/g' >icon.txt
convert "$here/../assets/icon/vorka-64.png" -depth 8 rgba:- | python3 -c '
import sys
data = sys.stdin.buffer.read()
print(64); print(64)
for i in range(0, len(data), 4):
    r, g, b, a = data[i:i + 4]
    print(a << 24 | r << 16 | g << 8 | b)' >icon-want.txt
cmp -s icon.txt icon-want.txt || fail "the window's icon is not the 64 px hen ($(head -c 80 icon.txt))"
eval "$(xdotool getwindowgeometry --shell "$window")"
[ "$WIDTH" = 640 ] && [ "$HEIGHT" = 480 ] || fail "window is ${WIDTH}x${HEIGHT}, expected 640x480 on an 800x600 screen"
import -window root shot.png
colours="$(convert shot.png -crop 640x480+80+60 +repage -format '%k' info:)"
[ "$colours" -gt 1 ] || fail "the window shows a single colour after 2 s"
xdotool windowfocus --sync "$window" key space || fail "could not send a key"
status=0
wait "$pid" || status=$?
[ "$status" = 0 ] || fail "exit status $status after a key, expected 0 ($(cat err.txt))"
grep -qx "Sound card detected successfully." out.txt || fail "no detection line: $(cat out.txt)"
[ "$(tail -n 1 out.txt | wc -c)" = 49 ] || fail "closing line is not 48 characters: $(tail -n 1 out.txt)"
[ ! -s err.txt ] || fail "standard error not empty: $(cat err.txt)"
[ ! -e vorka.mod ] || fail "vorka.mod left behind"

# --- closing the window ends the show at once, with the usual shutdown ---
env --default-signal=INT,QUIT "$vorka" >out3.txt 2>err3.txt &
pid=$!
wait_for_window
sleep 1
python3 "$here/support/close_window.py" "$window"
sleep 0.3
xdotool search --name '^VORKA$' >/dev/null 2>&1 && fail "the window is still open 300 ms after the close"
status=0
wait "$pid" || status=$?
[ "$status" = 0 ] || fail "exit status $status after closing the window, expected 0 ($(cat err3.txt))"
[ "$(tail -n 1 out3.txt | wc -c)" = 49 ] || fail "no closing line after closing the window"
[ ! -e vorka.mod ] || fail "vorka.mod left behind after closing the window"

# --- SIGTERM ends it at once, cleanly ---
env --default-signal=INT,QUIT "$vorka" >out2.txt 2>err2.txt &
pid=$!
for _ in $(seq 100); do [ -f vorka.mod ] && break; sleep 0.05; done
sleep 1
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
[ "$status" = 143 ] || fail "exit status $status after SIGTERM, expected 143"
[ ! -e vorka.mod ] || fail "vorka.mod left behind after SIGTERM"
ls vorka-*.mod >/dev/null 2>&1 && fail "a module file left behind"
grep -q "VORKA, a 64" out2.txt && fail "closing line printed after SIGTERM"

echo "window test passed"
