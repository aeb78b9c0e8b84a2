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
  ls vorka-*.mod >/dev/null 2>&1 && fail "$what: a module file left behind"
  return 0
}

expect 6 "closed standard output" sh -c "exec \"$capture\" --seed 1 --key-at 0 >&-"
grep -q "run-time error 6" err.txt || fail "closed output: $(cat err.txt)"
expect 101 "full disk on standard output" sh -c "exec \"$capture\" --seed 1 --key-at 0 >/dev/full"
grep -q "run-time error 101" err.txt || fail "full output: $(cat err.txt)"
# A current directory that cannot be written: access denied (5), before any
# graphics. Root may write anywhere but /sys.
if [ "$(id -u)" = 0 ]; then readonly_dir=/sys; else readonly_dir="$work/readonly"; mkdir -m 555 "$readonly_dir"; fi
status=0
(cd "$readonly_dir" && exec "$capture" --seed 1 --key-at 0 --trace "$work/trace.txt") >out.txt 2>err.txt || status=$?
[ "$status" = 5 ] || fail "read-only directory: exit $status, expected 5 ($(cat err.txt))"
[ "$(cat out.txt)" = "Sound card detected successfully." ] || fail "read-only directory: console was $(cat out.txt)"
grep -q "cannot create vorka.mod: .*(run-time error 5)" err.txt || fail "read-only directory: $(cat err.txt)"
grep -q "mode graphics" trace.txt && fail "read-only directory: the graphics started"

# Two shows at once in one directory: each plays its own module file, both
# end well, nothing is left.
# The first is held still while its module file exists, and the second
# runs whole meanwhile.
env --default-signal=INT,QUIT "$capture" --seed 1 --wav one.wav >/dev/null 2>err1.txt & first=$!
for _ in $(seq 500); do [ -e vorka.mod ] && break; sleep 0.01; done
kill -STOP $first
[ -e vorka.mod ] || fail "two shows: the first made no vorka.mod"
"$capture" --seed 2 --key-at 300 --wav two.wav --trace two.trace >/dev/null 2>err2.txt ||
  fail "second of two shows: exit $? ($(cat err2.txt))"
grep -q ' file-create vorka-......\.mod$' two.trace || fail "second of two shows: $(grep file- two.trace)"
kill -CONT $first
wait $first || fail "first of two shows: exit $? ($(cat err1.txt))"
for wav in one.wav two.wav; do
  # Loud samples somewhere in the render: the music played.
  python3 - "$wav" <<'PY' || fail "$wav: no music was heard"
import struct, sys
data = open(sys.argv[1], "rb").read()[44:]
samples = struct.unpack("<%dh" % (len(data) // 2), data)
sys.exit(0 if sum(1 for v in samples if abs(v) > 1000) > 44100 else 1)
PY
done
[ ! -e vorka.mod ] && ! ls vorka-*.mod >/dev/null 2>&1 || fail "two shows: a module file left behind"

# No display: one line, exit 1, and the module file already written is gone.
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy "$vorka" >out.txt 2>err.txt || status=$?
[ "$status" = 1 ] || fail "no display: exit $status, expected 1 ($(cat err.txt))"
[ "$(wc -l < err.txt)" = 1 ] && grep -q "cannot open a display" err.txt || fail "no display: $(cat err.txt)"
[ ! -e vorka.mod ] || fail "no display: vorka.mod left behind"
ls vorka-*.mod >/dev/null 2>&1 && fail "no display: a module file left behind"

echo "exit code test passed"
