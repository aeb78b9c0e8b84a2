#!/usr/bin/env bash
# vorka's window options under Xvfb, as xdotool reports the window: --scale,
# --window, --fullscreen (the desktop's size, and the asked size after F11),
# --no-sound; the size without options on screens large and small; and that
# start-up runs no other program (strace sees one exec).
# Fullscreen is the window manager's work on X, so a minimal one runs here.
set -euo pipefail
vorka="$(realpath "$1")"

here="$(cd "$(dirname "$0")" && pwd)"
. "$here/support/xvfb.sh"
require_tools evilwm strace
start_xvfb
start_wm
cd "$work"
export SDL_AUDIODRIVER=dummy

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
  env --default-signal=INT,QUIT "$vorka" $options >out.txt 2>err.txt &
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
env --default-signal=INT,QUIT -u DBUS_SESSION_BUS_ADDRESS -u XDG_RUNTIME_DIR -u SDL_AUDIODRIVER \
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

# --- without options: the largest 320n x 240n that fits, at least 320x240 ---
for c in 320x200:320x240 639x479:320x240 640x480:640x480 1000x800:960x720; do
  screen="${c%%:*}"
  start_xvfb "${screen}x24"
  env --default-signal=INT,QUIT "$vorka" >out.txt 2>err.txt &
  pid=$!
  wait_for_window "a ${screen} screen"
  expect_size "a ${screen} screen" "${c#*:}"
  kill -TERM "$pid"
  status=0
  wait "$pid" || status=$?
  [ "$status" = 143 ] || fail "a ${screen} screen: exit status $status after SIGTERM ($(cat err.txt))"
  kill "$xvfb_pid"
done

echo "window options test passed"
