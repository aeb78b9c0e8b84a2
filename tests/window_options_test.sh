#!/usr/bin/env bash
# vorka's window options under Xvfb, as xdotool reports the window: --scale,
# --window, --fullscreen (the desktop's size, and the asked size after F11),
# --no-sound; and that start-up runs no other program (strace sees one exec).
# Fullscreen is the window manager's work on X, so a minimal one runs here.
set -euo pipefail
vorka="$(realpath "$1")"

for tool in Xvfb xdotool evilwm strace; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed (Debian: xvfb, xdotool, evilwm, strace)"
    exit 77
  fi
done

work="$(mktemp -d)"
xvfb_pid=""
wm_pid=""
cleanup() {
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(cat "$work/display")"
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
evilwm >/dev/null 2>&1 &
wm_pid=$!
sleep 0.5

cd "$work"
export SDL_AUDIODRIVER=dummy

# Waits up to 10 s for the intro's window; sets $window.
wait_for_window() {
  window=""
  for _ in $(seq 100); do
    window="$(xdotool search --name '^VORKA$' 2>/dev/null | head -n 1 || true)"
    [ -n "$window" ] && return 0
    sleep 0.1
  done
  fail "$1: no window named VORKA appeared"
}

# Waits up to 5 s for the window to have the size `want` (WxH).
expect_size() {
  local what="$1" want="$2" size=""
  for _ in $(seq 50); do
    eval "$(xdotool getwindowgeometry --shell "$window")"
    size="${WIDTH}x${HEIGHT}"
    [ "$size" = "$want" ] && return 0
    sleep 0.1
  done
  fail "$what: the window is $size, expected $want"
}

# options | size at the start | size after F11 (none: no toggle) | first console line
cases=(
  "--scale 1|320x240||Sound card detected successfully."
  "--scale=3|960x720||Sound card detected successfully."
  "--window 500x400|500x400||Sound card detected successfully."
  "--window=1024x700 --no-sound|1024x700||No sound card detected."
  "--fullscreen|800x600|640x480|Sound card detected successfully."
  "--fullscreen --scale 1|800x600|320x240|Sound card detected successfully."
  "--window 500x400 --fullscreen|800x600|500x400|Sound card detected successfully."
)
for c in "${cases[@]}"; do
  IFS='|' read -r options start after console <<<"$c"
  # shellcheck disable=SC2086  # the options are words
  "$vorka" $options >out.txt 2>err.txt &
  pid=$!
  wait_for_window "$options"
  expect_size "$options" "$start"
  if [ -n "$after" ]; then
    xdotool windowfocus --sync "$window" key F11 || fail "$options: could not send F11"
    expect_size "$options, after F11" "$after"
  fi
  if [ "$console" = "No sound card detected." ]; then
    ls vorka*.mod >/dev/null 2>&1 && fail "$options: a module file while playing silently"
  else
    ls vorka*.mod >/dev/null 2>&1 || fail "$options: no module file while the music plays"
  fi
  kill -TERM "$pid"
  status=0
  wait "$pid" || status=$?
  [ "$status" = 143 ] || fail "$options: exit status $status after SIGTERM, expected 143 ($(cat err.txt))"
  [ "$(head -n 1 out.txt)" = "$console" ] || fail "$options: the console said $(cat out.txt)"
  [ ! -s err.txt ] || fail "$options: standard error: $(cat err.txt)"
  ls vorka*.mod >/dev/null 2>&1 && fail "$options: module file left behind"
done

# --- start-up runs no other program ---
# Without a session bus libdbus would launch one (dbus-launch) for SDL; the
# sound driver is the machine's own, as a viewer starts it.
env -u DBUS_SESSION_BUS_ADDRESS -u XDG_RUNTIME_DIR -u SDL_AUDIODRIVER \
  strace -f -qq -e trace=execve,execveat -e signal=none -o exec.log "$vorka" >out.txt 2>err.txt &
strace_pid=$!
wait_for_window "under strace"
sleep 1
pid="$(xdotool getwindowpid "$window")"
kill -TERM "$pid"
wait "$strace_pid" || true
execs="$(grep -c 'execve' exec.log || true)"
[ "$execs" = 1 ] && grep -q "execve(\"$vorka\"" exec.log ||
  fail "programs executed at start-up: $(grep execve exec.log | cut -c1-160)"

echo "window options test passed"
