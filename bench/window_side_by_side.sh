#!/usr/bin/env bash
# The window's cost over the whole show, two sizes side by side in one run,
# by hand (not in CI: two minutes of real time): `vorka` in a 640x480 window
# and in a 1920x1080 one, each on an X server of its own (Xvfb) and on a
# core of its own, without a sound device. Each line gives the processor
# time (user + system) as a share of the show's running time, and the big
# window's against the small one's.
#
# usage: bench/window_side_by_side.sh [BUILD_DIR] [CORE_SMALL] [CORE_BIG]
set -euo pipefail
build="$(cd "${1:-build}" && pwd)"
small_core="${2:-2}"
big_core="${3:-3}"
work="$(mktemp -d)"
servers=()
trap 'kill "${servers[@]}" 2>/dev/null; rm -rf "$work"' EXIT

# An X server of its own for each size; prints its display number.
serve() {
  Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp -noreset 3>"$work/display.$2" >/dev/null 2>&1 &
  servers+=($!)
  for _ in $(seq 100); do [ -s "$work/display.$2" ] && break; sleep 0.05; done
  [ -s "$work/display.$2" ] || { echo "Xvfb did not start" >&2; exit 1; }
}
serve 800x600x24 small
serve 1920x1080x24 big

TIMEFORMAT='%R %U %S'
show() {  # DISPLAY CORE WINDOW NAME
  (cd "$work" && { time DISPLAY=":$1" SDL_AUDIODRIVER=dummy taskset -c "$2" "$build/vorka" --window "$3" \
    >/dev/null 2>&1 ; } 2>"$work/time.$4")
}
show "$(cat "$work/display.small")" "$small_core" 640x480 small &
shows=($!)
show "$(cat "$work/display.big")" "$big_core" 1920x1080 big &
shows+=($!)
wait "${shows[@]}"
share() { read -r r u s <"$work/time.$1"; awk -v r="$r" -v u="$u" -v s="$s" 'BEGIN { printf "%.2f", 100 * (u + s) / r }'; }
small="$(share small)"
big="$(share big)"
echo "640x480 window: $small % of a core ($(cat "$work/time.small"): real, user, system s)"
echo "1920x1080 window: $big % of a core ($(cat "$work/time.big")): $(awk -v a="$big" -v b="$small" 'BEGIN { printf "%.2f", a / b }')x the 640x480 one"
