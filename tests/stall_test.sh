#!/usr/bin/env bash
# Sound and pictures stay together after a stop: a show held with SIGSTOP
# and let go with SIGCONT goes on where it stopped, so it ends as much later
# as it was held. Four shows at once, each on its own X server: one never
# stopped, three stopped at different moments (one inside the 2000 ms wait
# after the nest lands); each gets a key at the same moment of its show,
# while the hen comes down (a key check every frame there), and must end
# within 0.1 s of the unstopped one plus its stall.
set -uo pipefail
vorka="$(realpath "$1")"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/support/xvfb.sh"
require_tools
export SDL_AUDIODRIVER=dummy

now() { date +%s.%N; }
# sleep_until T: until the clock reads T (seconds, as now prints them).
sleep_until() { sleep "$(awk -v t="$1" -v n="$(now)" 'BEGIN { d = t - n; print (d > 0 ? d : 0) }')"; }
plus() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.6f", a + b }'; }

key_at=9.2  # seconds into the show

# show NAME STOP_AT HOLD: a show on a display of its own, stopped STOP_AT s
# after its start for HOLD s ("-": never); its result in $work/NAME.result
# as "STATUS SECONDS_RUN SECONDS_HELD".
show() {
  local name="$1" stop_at="$2" hold="$3"
  start_xvfb
  mkdir "$work/$name"
  (
    cd "$work/$name" || exit 1
    t0="$(now)"
    env --default-signal=INT,QUIT "$vorka" >"$work/$name.out" 2>"$work/$name.err" &
    pid=$!
    window_of "$pid"
    held=0
    if [ "$stop_at" != - ]; then
      sleep_until "$(plus "$t0" "$stop_at")"
      s1="$(now)"
      kill -STOP "$pid"
      sleep "$hold"
      kill -CONT "$pid"
      s2="$(now)"
      held="$(awk -v a="$s1" -v b="$s2" 'BEGIN { printf "%.6f", b - a }')"
    fi
    sleep_until "$(plus "$(plus "$t0" "$key_at")" "$held")"
    xdotool windowfocus --sync "$window" key space || fail "$name: could not send a key"
    status=0
    wait "$pid" || status=$?
    t1="$(now)"
    echo "$status $(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f", b - a }') $held" >"$work/$name.result"
  ) &
  shows+=($!)
}
shows=()

echo "$(date +%T) four shows, three of them stopped for a while"
show plain - -
show logo 1.0 1.5        # while the logo swings in
show wait 4.6 1.5        # inside the 2000 ms wait after the nest lands (4.4 to 6.4 s)
show flight 7.5 1.0      # while an egg flies in
wait "${shows[@]}"

read -r status run _ <"$work/plain.result" || fail "the show that was never stopped gave no result"
[ "$status" = 0 ] || fail "the show that was never stopped: exit $status ($(cat "$work/plain.err"))"
echo "never stopped: ended after ${run} s"
for name in logo wait flight; do
  read -r s r held <"$work/$name.result" || fail "$name: no result"
  [ "$s" = 0 ] || fail "$name: exit $s ($(cat "$work/$name.err"))"
  [ ! -s "$work/$name.err" ] || fail "$name: $(cat "$work/$name.err")"
  late="$(awk -v r="$r" -v p="$run" -v h="$held" 'BEGIN { printf "%.3f", r - p - h }')"
  echo "stopped at $name for ${held} s: ended after ${r} s, ${late} s off"
  awk -v l="$late" 'BEGIN { exit !(l <= 0.1 && l >= -0.1) }' ||
    fail "$name: ended ${late} s away from the unstopped show plus its stall"
  [ -z "$(ls -A "$work/$name")" ] || fail "$name: left $(ls -A "$work/$name")"
done
echo "stall test passed"
