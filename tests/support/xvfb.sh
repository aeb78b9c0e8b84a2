# Shared by the tests of the real window: an X server of their own, a scratch
# directory, and finding the window of a given process. Source it, then call
# require_tools with what the test needs beside Xvfb and xdotool.

# require_tools TOOL...: skips the test (exit 77) when one is missing.
require_tools() {
  local tool
  for tool in Xvfb xdotool "$@"; do
    if ! command -v "$tool" >/dev/null; then
      echo "skipped: $tool is not installed (Debian: xvfb, xdotool, imagemagick, x11-utils, evilwm, strace)"
      exit 77
    fi
  done
}

work="$(mktemp -d)"
xvfb_pid=""     # the last one started
xvfb_pids=()    # all of them
# Whatever already ended is no failure of the test.
cleanup() {
  jobs -p | xargs -r kill 2>/dev/null || true
  local p
  for p in "${xvfb_pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# start_xvfb [SCREEN]: a display of our own; Xvfb picks a free number.
# -noreset: when the last client leaves (a short xdotool, say), the server
# must not reset and drop the connections still in their handshake.
start_xvfb() {
  rm -f "$work/display"
  Xvfb -displayfd 3 -screen 0 "${1:-800x600x24}" -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
  xvfb_pid=$!
  xvfb_pids+=("$xvfb_pid")
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
  [ -s "$work/display" ] || fail "Xvfb did not start within 5 s"
  export DISPLAY=":$(cat "$work/display")"
  for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && return 0; sleep 0.1; done
  fail "Xvfb on $DISPLAY took no client within 5 s"
}

# start_wm: a minimal window manager (fullscreen is its work on X); $wm is
# its process. It will not start without its font; "fixed" is xfonts-base's,
# its default ("variable") a scalable one that only some machines have.
start_wm() {
  evilwm -fn fixed >/dev/null 2>"$work/evilwm.err" &
  wm=$!
  sleep 0.5
  kill -0 "$wm" 2>/dev/null || fail "evilwm did not start: $(head -c 200 "$work/evilwm.err")"
}

# wait_for_window [WHAT]: waits up to 10 s for a mapped window named VORKA
# (keys sent before it is mapped are lost) and sets $window to it.
wait_for_window() {
  window=""
  for _ in $(seq 100); do
    window="$(xdotool search --onlyvisible --name '^VORKA$' 2>/dev/null | head -n 1 || true)"
    [ -n "$window" ] && return 0
    sleep 0.1
  done
  fail "${1:+$1: }waited 10 s for a mapped window named VORKA on $DISPLAY"
}

# window_of PID: waits up to 10 s for the mapped VORKA window of that
# process and sets $window to its id.
window_of() {
  window=""
  for _ in $(seq 100); do
    window="$(xdotool search --onlyvisible --all --pid "$1" --name '^VORKA$' 2>/dev/null | head -n 1 || true)"
    [ -n "$window" ] && return 0
    kill -0 "$1" 2>/dev/null || fail "process $1 ended before its VORKA window was mapped"
    sleep 0.1
  done
  fail "waited 10 s for a mapped VORKA window of process $1"
}

# wait_for_file NAME: up to 10 s.
wait_for_file() {
  for _ in $(seq 200); do [ -e "$1" ] && return 0; sleep 0.05; done
  fail "waited 10 s for $1 to appear"
}

# wait_for_glob PATTERN WHAT: up to 10 s for a file matching PATTERN.
wait_for_glob() {
  local _f
  for _ in $(seq 200); do
    for _f in $1; do [ -e "$_f" ] && return 0; done
    sleep 0.05
  done
  fail "waited 10 s for $2 ($1)"
}

# status_of PID: waits for it and sets $status to its exit status (128 + n
# for signal n).
status_of() {
  status=0
  wait "$1" || status=$?
}
