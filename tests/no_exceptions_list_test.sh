#!/usr/bin/env bash
# The check of the size build's list of files built without exceptions (the
# configuration runs it on the project's own list): each way a list goes
# stale is refused, naming the file and the reason.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
check=$root/cmake/no_exceptions.cmake
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0

# run NAME EXPECT(pass|MESSAGE) LISTED SOURCES
run() {
  local name=$1 expect=$2 listed=$3 sources=$4 out code=0
  out=$(cmake -DROOT="$work" -DLISTED="$listed" -DSOURCES="$sources" -P "$check" 2>&1) || code=$?
  out=$(tr -s ' \n' '  ' <<<"$out")  # CMake wraps its messages
  if [ "$expect" = pass ]; then
    [ "$code" -eq 0 ] || { echo "FAIL: $name: refused: $out"; fail=1; }
  elif [ "$code" -eq 0 ] || ! grep -qF -- "$expect" <<<"$out"; then
    echo "FAIL: $name: wanted a refusal with '$expect', got (exit $code): $out"
    fail=1
  fi
}

mkdir -p "$work/src"
printf 'void Clean() {}  // a wait would throw here\n' >"$work/src/clean.cpp"
printf 'void Waits() { platform::WaitRetrace(); }\n' >"$work/src/waits.cpp"
printf 'void Catches() { try { Go(); } catch (...) {} }\n' >"$work/src/catches.cpp"
printf 'void Delayed() { DelayCount(); }\n' >"$work/src/delayed.cpp"
all="$work/src/clean.cpp;$work/src/waits.cpp;$work/src/catches.cpp;$work/src/delayed.cpp"

run "a clean file, throwing named only in a comment" pass "src/clean.cpp" "$all"
run "a longer name that contains a throwing one" pass "src/delayed.cpp" "$all"
run "a file gone" "src/gone.cpp: listed to build without exceptions, but there is no such file" \
  "src/clean.cpp;src/gone.cpp" "$all"
run "a file no longer built" "src/clean.cpp: listed to build without exceptions, but it is not a source of vorka" \
  "src/clean.cpp" "$work/src/waits.cpp"
run "a file that calls a wait" "src/waits.cpp: listed to build without exceptions, but it uses WaitRetrace" \
  "src/waits.cpp" "$all"
run "a file that catches" "src/catches.cpp: listed to build without exceptions, but it uses try" \
  "src/catches.cpp" "$all"

exit $fail
