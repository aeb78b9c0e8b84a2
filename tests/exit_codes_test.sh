#!/usr/bin/env bash
# Console and file failures of the intro, seen from outside: exit codes, one
# line on standard error, no module file left behind.
set -euo pipefail
vorka="$1"
capture="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

expect() {  # expected-status description command...
  local want="$1" what="$2"
  shift 2
  local status=0
  "$@" 2>err.txt || status=$?
  [ "$status" = "$want" ] || fail "$what: exit $status, expected $want ($(cat err.txt))"
  [ "$(wc -l < err.txt)" = 1 ] || fail "$what: expected one line on standard error, got: $(cat err.txt)"
  [ ! -e vorka.mod ] || fail "$what: vorka.mod left behind"
  ls vorka.mod.* >/dev/null 2>&1 && fail "$what: temporary module file left behind"
  return 0
}

expect 6 "closed standard output" sh -c "exec \"$capture\" --seed 1 --key-at 0 >&-"
grep -q "run-time error 6" err.txt || fail "closed output: $(cat err.txt)"
expect 101 "full disk on standard output" sh -c "exec \"$capture\" --seed 1 --key-at 0 >/dev/full"
grep -q "run-time error 101" err.txt || fail "full output: $(cat err.txt)"
mkdir vorka.mod
status=0
"$capture" --seed 1 --key-at 0 >out.txt 2>err.txt || status=$?
[ "$status" = 5 ] || fail "directory in the way: exit $status, expected 5"
[ "$(cat out.txt)" = "Sound card detected successfully." ] || fail "directory in the way: console was $(cat out.txt)"
grep -q "cannot create vorka.mod" err.txt || fail "directory in the way: $(cat err.txt)"
rmdir vorka.mod
# No display: one line, exit 1, and the module file already written is gone.
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy "$vorka" >out.txt 2>err.txt || status=$?
[ "$status" = 1 ] || fail "no display: exit $status, expected 1 ($(cat err.txt))"
[ "$(wc -l < err.txt)" = 1 ] && grep -q "cannot open a display" err.txt || fail "no display: $(cat err.txt)"
[ ! -e vorka.mod ] || fail "no display: vorka.mod left behind"
ls vorka.mod.* >/dev/null 2>&1 && fail "no display: temporary module file left behind"

echo "exit code test passed"
