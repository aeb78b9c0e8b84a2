#!/usr/bin/env bash
# Every way the real program ends that needs a real X server: several shows
# at once; every terminating signal leaves nothing behind, and one ignored at
# start stays ignored; a window destroyed by another client, in a window or
# in fullscreen, is a close; closed standard descriptors point at /dev/null;
# too few descriptors, a connection the server resets, an X server killed
# while the display opens or later: each one line of our own, nothing left.
# (Taken names and the module file's identity are checked in-process.)
set -uo pipefail
vorka="$(realpath "$1")"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/support/xvfb.sh"
require_tools evilwm
start_xvfb
# A failure also shows what the shows said.
fail() {
  echo "FAIL: $*" >&2
  local f
  for f in "$work"/*.err; do [ -s "$f" ] && echo "$(basename "$f"): $(head -c 600 "$f")" >&2; done
  exit 1
}
# The disk driver stands in for a sound card and keeps what was played.
export SDL_AUDIODRIVER=disk SDL_DISKAUDIODELAY=10

# loud FILE: more than a second's worth of clearly audible samples.
loud() {
  python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
data = data[: len(data) // 2 * 2]
samples = struct.unpack("<%dh" % (len(data) // 2), data)
sys.exit(0 if sum(1 for v in samples if abs(v) > 1000) > 88200 else 1)
PY
}

# start_show DIR NAME [ENV...]: vorka in DIR with the signals a shell's
# background job ignores at their defaults (and ENV's changes), its sound
# into $work/NAME.raw; sets $pid.
start_show() {
  local dir="$1" name="$2"
  shift 2
  (cd "$dir" && SDL_DISKAUDIOFILE="$work/$name.raw" exec env --default-signal=INT,QUIT "$@" "$vorka" \
    >"$work/$name.out" 2>"$work/$name.err") &
  pid=$!
}

# key NAME: a key to the window of show NAME ($window).
key() { xdotool windowfocus --sync "$window" key space || fail "$1: could not send a key"; }

# ended_well NAME DIR STATUS: the usual ending: exit 0, both console lines,
# nothing on standard error, nothing left in DIR.
ended_well() {
  [ "$3" = 0 ] || fail "$1: exit $3"
  [ "$(wc -l <"$work/$1.out")" = 2 ] && grep -q "^VORKA, a 64" "$work/$1.out" ||
    fail "$1: the console said $(cat "$work/$1.out")"
  [ ! -s "$work/$1.err" ] || fail "$1: $(cat "$work/$1.err")"
  [ -z "$(ls -A "$2")" ] || fail "$1: left $(ls -A "$2")"
}

# one_line NAME STATUS WANT PATTERN DIR: failed with exit WANT and exactly
# one line matching PATTERN on standard error, nothing left in DIR.
one_line() {
  [ "$2" = "$3" ] || fail "$1: exit $2, expected $3 ($(cat "$work/$1.err"))"
  [ "$(wc -l <"$work/$1.err")" = 1 ] && grep -Eq "$4" "$work/$1.err" ||
    fail "$1: standard error was [$(cat "$work/$1.err")]"
  [ -z "$(ls -A "$5")" ] || fail "$1: left $(ls -A "$5")"
}

# --- several shows at once: two in one directory, one beside a taken name ---
echo "$(date +%T) several shows at once"
mkdir "$work/two" "$work/taken"
echo precious >"$work/taken/vorka.mod"
start_show "$work/two" first; first=$pid
wait_for_file "$work/two/vorka.mod"
start_show "$work/two" second; second=$pid
start_show "$work/taken" beside; beside=$pid
wait_for_glob "$work/two/vorka-??????.mod" "the second show's own module file"
wait_for_glob "$work/taken/vorka-??????.mod" "the module file beside the taken name"
for p in "$first" "$second" "$beside"; do window_of "$p"; key "show $p"; done
for n in first second beside; do
  status_of "${!n}"
  [ "$status" = 0 ] || fail "several shows: the $n ended with $status"
  [ ! -s "$work/$n.err" ] || fail "several shows: the $n said $(cat "$work/$n.err")"
  loud "$work/$n.raw" || fail "several shows: the $n heard no music"
done
[ -z "$(ls -A "$work/two")" ] || fail "several shows: left $(ls -A "$work/two")"
[ "$(ls -A "$work/taken")" = vorka.mod ] && [ "$(cat "$work/taken/vorka.mod")" = precious ] ||
  fail "several shows: the taken name was touched"

# --- every terminating signal: ended by it, nothing left ---
echo "$(date +%T) every terminating signal: ended by it, nothing left"
ulimit -c 0
for sig in INT QUIT USR1 USR2 ALRM ABRT SEGV; do
  d="$work/signal-$sig"
  mkdir "$d"
  start_show "$d" "signal-$sig"
  wait_for_file "$d/vorka.mod"
  window_of "$pid"
  kill -s "$sig" "$pid"
  status_of "$pid"
  [ "$status" = $((128 + $(kill -l "$sig"))) ] || fail "SIG$sig: exit status $status"
  [ -z "$(ls -A "$d")" ] || fail "SIG$sig: left $(ls -A "$d")"
done

# --- a signal ignored at start stays ignored (nohup, a background job) ---
echo "$(date +%T) signals ignored at start stay ignored"
mkdir "$work/nohup"
start_show "$work/nohup" nohup --ignore-signal=HUP,INT
window_of "$pid"
kill -HUP "$pid"
kill -INT "$pid"
key nohup
status_of "$pid"
ended_well nohup "$work/nohup" "$status"

# --- another client destroys the window: the usual ending ---
echo "$(date +%T) another client destroys the window: the usual ending"
mkdir "$work/destroyed"
start_show "$work/destroyed" destroyed
window_of "$pid"
xdotool windowclose "$window"
status_of "$pid"
ended_well destroyed "$work/destroyed" "$status"
# In fullscreen (a window manager's work) as well.
start_wm
mkdir "$work/fullscreen"
start_show "$work/fullscreen" fullscreen
window_of "$pid"
key_to_fullscreen() { xdotool windowfocus --sync "$window" key F11 || fail "fullscreen: could not send F11"; }
key_to_fullscreen
for _ in $(seq 100); do
  eval "$(xdotool getwindowgeometry --shell "$window")"
  [ "$WIDTH" = 800 ] && break
  sleep 0.05
done
[ "$WIDTH" = 800 ] || fail "fullscreen: waited 5 s for the window to fill the screen (${WIDTH}x${HEIGHT})"
xdotool windowclose "$window"
status_of "$pid"
ended_well fullscreen "$work/fullscreen" "$status"
kill "$wm"
wait "$wm" 2>/dev/null

# --- closed standard descriptors point at /dev/null ---
echo "$(date +%T) closed standard descriptors point at /dev/null"
mkdir "$work/closed"
(cd "$work/closed" && SDL_DISKAUDIOFILE=/dev/null exec "$vorka" >"$work/closed.out" 2>&- <&-) &
pid=$!
window_of "$pid"
for fd in 0 2; do
  [ "$(readlink "/proc/$pid/fd/$fd")" = /dev/null ] || fail "descriptor $fd is $(readlink "/proc/$pid/fd/$fd")"
done
kill -TERM "$pid"
status_of "$pid"
[ "$status" = 143 ] || fail "closed descriptors: not ended by SIGTERM"

# --- too few descriptors: too many open files, exit 4, one line ---
echo "$(date +%T) too few descriptors: exit 4 and one line"
for n in 4; do
  d="$work/fds-$n"
  mkdir "$d"
  status=0
  # Only the standard descriptors are open, whatever the test inherited.
  (cd "$d" && exec >"$work/fds-$n.out" 2>"$work/fds-$n.err" && exec env -u SDL_AUDIODRIVER python3 -c '
import os, resource, sys
os.closerange(3, 1 << 16)
resource.setrlimit(resource.RLIMIT_NOFILE, (int(sys.argv[1]), int(sys.argv[1])))
os.execv(sys.argv[2], sys.argv[2:])' "$n" "$vorka") || status=$?
  one_line "fds-$n" "$status" 4 "^vorka: .*: Too many open files \(run-time error 4\)$" "$d"
done

# --- a connection the server resets: said so, not "no display" ---
echo "$(date +%T) a connection the server resets"
mkdir "$work/reset"
python3 - "$work/reset-display" <<'PY' &
# An X server that takes each connection and drops it with the setup
# request unread (as a resetting server does), on an abstract socket.
import os, socket, sys, time
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
for n in range(200, 400):
    try:
        s.bind("\0/tmp/.X11-unix/X%d" % n)
        break
    except OSError:
        continue
s.listen(4)
with open(sys.argv[1] + ".tmp", "w") as f:
    f.write(str(n))
os.rename(sys.argv[1] + ".tmp", sys.argv[1])
while True:
    c, _ = s.accept()
    time.sleep(0.1)
    c.close()
PY
reset_server=$!
wait_for_file "$work/reset-display"
status=0
(cd "$work/reset" && SDL_DISKAUDIOFILE="$work/reset.raw" DISPLAY=":$(cat "$work/reset-display")" exec "$vorka" >"$work/reset.out" 2>"$work/reset.err") ||
  status=$?
one_line reset "$status" 1 "^vorka: the display closed the connection$" "$work/reset"
kill "$reset_server"

# --- the X server dies while the display opens: one line, exit 1 ---
echo "$(date +%T) the X server dies while the display opens"
for delay in 0.004 0.008 0.011 0.014 0.018 0.025; do
  start_xvfb
  d="$work/early-$delay"
  mkdir "$d"
  start_show "$d" "early-$delay"
  sleep "$delay"
  kill "$xvfb_pid"
  status_of "$pid"
  one_line "early-$delay" "$status" 1 "^vorka: (lost the display connection|the display closed the connection|cannot open a display: .*)$" "$d"
done

# --- the X server goes away during the show: one line, exit 1, nothing left ---
echo "$(date +%T) the X server goes away: one line, exit 1, nothing left"
start_xvfb
mkdir "$work/lost"
start_show "$work/lost" lost
window_of "$pid"
kill "$xvfb_pid"
status_of "$pid"
one_line lost "$status" 1 "^vorka: lost the display connection$" "$work/lost"

echo "endings test passed"
