#!/usr/bin/env bash
# Every way the real program ends, under Xvfb: whatever already bears the
# module file's name stays exactly as it was; two shows in one directory both
# play; every terminating signal leaves nothing behind; a window destroyed by
# another client is a close; a lost X server is one line; closed standard
# descriptors point at /dev/null.
set -uo pipefail
vorka="$(realpath "$1")"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/support/xvfb.sh"
require_tools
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

# look NAME: its type, content or link target, and modification time.
look() {
  if [ -L "$1" ]; then echo "link $(readlink "$1") $(stat -c %Y.%y "$1")"
  elif [ -d "$1" ]; then echo "dir $(ls -A "$1") $(stat -c %y "$1")"
  elif [ -p "$1" ]; then echo "fifo $(stat -c %y "$1")"
  elif [ -f "$1" ]; then echo "file $(md5sum < "$1") $(stat -c %y "$1")"
  else echo "none"; fi
}

# start_show DIR NAME: vorka in DIR, its sound into $work/NAME.raw; sets $pid.
start_show() {
  (cd "$1" && SDL_DISKAUDIOFILE="$work/$2.raw" exec "$vorka" >"$work/$2.out" 2>"$work/$2.err") &
  pid=$!
}

# --- a taken name is left alone, the show plays from a unique name ---
echo "$(date +%T) a taken name is left alone, the show plays from a unique name"
cases="file symlink dangling directory fifo"
for c in $cases; do
  d="$work/taken-$c"
  mkdir "$d"
  case $c in
    file) echo precious >"$d/vorka.mod" ;;
    symlink) echo target >"$d/target.txt"; ln -s target.txt "$d/vorka.mod" ;;
    dangling) ln -s nowhere.txt "$d/vorka.mod" ;;
    directory) mkdir "$d/vorka.mod"; echo inside >"$d/vorka.mod/inside.txt" ;;
    fifo) mkfifo "$d/vorka.mod" ;;
  esac
  look "$d/vorka.mod" >"$work/$c.before"
  (cd "$d" && ls -A) >"$work/$c.names"
done
# All five at once, each ended by a key once its module file exists.
declare -A pids
for c in $cases; do start_show "$work/taken-$c" "$c"; pids[$c]=$pid; done
for c in $cases; do
  window_of "${pids[$c]}"
  for _ in $(seq 100); do ls "$work/taken-$c"/vorka-??????.mod >/dev/null 2>&1 && break; sleep 0.05; done
  sleep 0.5
  xdotool windowfocus --sync "$window" key space || fail "$c: could not send a key"
done
for c in $cases; do
  status_of "${pids[$c]}"
  [ "$status" = 0 ] || fail "taken name ($c): exit $status ($(cat "$work/$c.err"))"
  [ "$(look "$work/taken-$c/vorka.mod")" = "$(cat "$work/$c.before")" ] || fail "taken name ($c): vorka.mod changed"
  [ "$(cd "$work/taken-$c" && ls -A)" = "$(cat "$work/$c.names")" ] || fail "taken name ($c): left $(ls -A "$work/taken-$c")"
  [ ! -s "$work/$c.err" ] || fail "taken name ($c): $(cat "$work/$c.err")"
  loud "$work/$c.raw" || fail "taken name ($c): no music was heard"
done
[ "$(cat "$work/taken-symlink/target.txt")" = target ] || fail "the symlink's target was written"

# --- two shows in one directory ---
echo "$(date +%T) two shows in one directory"
mkdir "$work/two"
start_show "$work/two" first; first=$pid
wait_for_file "$work/two/vorka.mod"
start_show "$work/two" second; second=$pid
window_of "$first"; first_window="$window"
window_of "$second"; second_window="$window"
for _ in $(seq 100); do ls "$work/two"/vorka-??????.mod >/dev/null 2>&1 && break; sleep 0.05; done
ls "$work/two"/vorka-??????.mod >/dev/null 2>&1 || fail "two shows: the second made no module file of its own"
sleep 0.5
xdotool windowfocus --sync "$first_window" key space
xdotool windowfocus --sync "$second_window" key space
for n in first second; do
  if [ $n = first ]; then status_of "$first"; else status_of "$second"; fi
  [ "$status" = 0 ] || fail "two shows: the $n failed ($(cat "$work/$n.err"))"
  loud "$work/$n.raw" || fail "two shows: the $n heard no music"
done
[ -z "$(ls -A "$work/two")" ] || fail "two shows: left $(ls -A "$work/two")"

# --- every terminating signal: ended by it, nothing left ---
echo "$(date +%T) every terminating signal: ended by it, nothing left"
ulimit -c 0
for sig in QUIT USR1 USR2 ALRM ABRT SEGV; do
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

# --- another client destroys the window: the usual ending ---
echo "$(date +%T) another client destroys the window: the usual ending"
mkdir "$work/destroyed"
start_show "$work/destroyed" destroyed
window_of "$pid"
sleep 0.5
xdotool windowclose "$window"
status_of "$pid"
[ "$status" = 0 ] || fail "window destroyed: exit $status ($(cat "$work/destroyed.err"))"
[ "$(wc -l <"$work/destroyed.out")" = 2 ] && grep -q "^VORKA, a 64" "$work/destroyed.out" ||
  fail "window destroyed: console was $(cat "$work/destroyed.out")"
[ ! -s "$work/destroyed.err" ] || fail "window destroyed: $(cat "$work/destroyed.err")"
[ -z "$(ls -A "$work/destroyed")" ] || fail "window destroyed: left $(ls -A "$work/destroyed")"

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

# --- the X server goes away: one line, exit 1, nothing left ---
echo "$(date +%T) the X server goes away: one line, exit 1, nothing left"
mkdir "$work/lost"
start_show "$work/lost" lost
window_of "$pid"
kill "$xvfb_pid"
xvfb_pid=""
status_of "$pid"
[ "$status" = 1 ] || fail "X server gone: exit $status ($(cat "$work/lost.err"))"
[ "$(cat "$work/lost.err")" = "vorka: lost the display connection" ] || fail "X server gone: $(cat "$work/lost.err")"
[ -z "$(ls -A "$work/lost")" ] || fail "X server gone: left $(ls -A "$work/lost")"

echo "endings test passed"
