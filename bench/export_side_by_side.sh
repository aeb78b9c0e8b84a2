#!/usr/bin/env bash
# The video export side by side with its peers, in one run, by hand (not in
# CI: it takes minutes and wants quiet cores):
#  - `vorka-capture --video` of the whole show (web quality, 1440x1080)
#    against ffmpeg alone encoding the very same frames and sound with the
#    very same arguments from raw files (the frames as the export pipes
#    them: yuv420p for web, bgr0 for lossless), alternately, ROUNDS times;
#  - the capture side alone: the same export with ffmpeg replaced by
#    readers of its pipes (the frames read as ffmpeg reads them, as much as
#    the pipe holds at a time), the capture tool's own processor time (user
#    + system: all that its process and its children used, less what the
#    readers say they used) and the readers' beside it, and, with
#    BASELINE=path/to/an/older/vorka-capture, the same for that build in the
#    same round.
# Each line gives the seconds of both and their ratio.
#
# usage: bench/export_side_by_side.sh [BUILD_DIR] [CPUS]
#   CPUS: a taskset list such as 0,1 (default: every core)
# environment: ROUNDS (default 3), KEY_AT (a key after that picture: a
#   shorter run), SIZE (default 1440x1080), QUALITY (web or lossless),
#   BASELINE (see above), WORK (the folder for the raw files, which for the
#   whole show at 1440x1080 take 19 GB; default a new one under /tmp).
set -euo pipefail
build="$(cd "${1:-build}" && pwd)"
[ -z "${BASELINE:-}" ] || BASELINE="$(realpath "$BASELINE")"
cpus="${2:-}"
capture="$build/vorka-capture"
rounds="${ROUNDS:-3}"
size="${SIZE:-1440x1080}"
quality="${QUALITY:-web}"
extension=mp4
[ "$quality" = lossless ] && extension=mkv
work="${WORK:-$(mktemp -d /tmp/vorka-export-bench-XXXXXX)}"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
# The runs' module files go there too.
cd "$work"
pin=()
[ -n "$cpus" ] && pin=(taskset -c "$cpus")
run=(--seed 1 --size "$size" --quality "$quality")
[ -n "${KEY_AT:-}" ] && run+=(--key-at "$KEY_AT")

# The raw frames must fit, with room to spare for everyone else on the disk.
width="${size%x*}"
height="${size#*x}"
frames=$((${KEY_AT:-8000} + 300))
per_pixel=3  # halves: yuv420p is 1.5 bytes a pixel, bgr0 4
[ "$quality" = lossless ] && per_pixel=8
need=$((frames * width * height * per_pixel / 2 + (2 << 30)))
free="$(df --output=avail -B1 "$work" | tail -1)"
if [ "$free" -lt "$need" ]; then
  echo "the raw frames need $((need >> 30)) GB in $work, which has $((free >> 30)) GB free (set WORK)" >&2
  exit 1
fi

# Stand-ins for ffmpeg: one keeps what it is sent and the arguments it was
# given, one only reads.
mkdir -p "$work/keep" "$work/read"
cat >"$work/keep/ffmpeg" <<EOF
#!/bin/sh
printf '%s\n' "\$@" >"$work/arguments"
cat <&3 >"$work/frames.raw" & cat <&4 >"$work/sound.raw"; wait
EOF
cat >"$work/read/ffmpeg" <<EOF
#!/bin/sh
dd bs=1M <&3 >/dev/null 2>&1 & cat <&4 >/dev/null; wait
times >"$work/readers"
EOF
chmod +x "$work/keep/ffmpeg" "$work/read/ffmpeg"
PATH="$work/keep:$PATH" "$capture" "${run[@]}" --video "$work/kept.$extension" >/dev/null
# ffmpeg alone: the export's arguments (after its name), its pipes and output replaced by files.
alone=(ffmpeg)
while IFS= read -r a; do
  case "$a" in
    pipe:3) a="file:$work/frames.raw" ;;
    pipe:4) a="file:$work/sound.raw" ;;
    file:/dev/fd/5) a="file:$work/alone.$extension" ;;
  esac
  alone+=("$a")
done <"$work/arguments"
echo "frames: $(($(stat -c %s "$work/frames.raw") / 1000000)) MB raw, $size, $quality, on cores: ${cpus:-all}"

# Seconds of wall time, and of processor time (user + system, children included).
TIMEFORMAT='%R %U %S'
measure() { { time "$@" >/dev/null 2>"$work/err" ; } 2>&1 | tail -1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

for ((i = 1; i <= rounds; ++i)); do
  read -r e _ _ < <(measure "${pin[@]}" "$capture" "${run[@]}" --video "$work/export.$extension")
  read -r a _ _ < <(measure "${pin[@]}" "${alone[@]}")
  echo "round $i: export ${e} s, ffmpeg alone ${a} s: $(ratio "$e" "$a")x"
done
# The capture side of one build: "own user system readers", seconds. The
# readers' shell says what it and they used (times: its own, then its
# children's, user and system).
side() {
  local u s ru rs
  read -r _ u s < <(PATH="$work/read:$PATH" measure "${pin[@]}" "$1" "${run[@]}" --video "$work/side.$extension")
  read -r ru rs < <(tr -d s <"$work/readers" | awk '{ for (i = 1; i <= 2; ++i) { split($i, t, "m"); sum[i] += t[1] * 60 + t[2] } }
    END { print sum[1], sum[2] }')
  awk -v u="$u" -v s="$s" -v ru="$ru" -v rs="$rs" 'BEGIN { printf "%.2f %.2f %.2f %.2f\n", u + s - ru - rs, u - ru, s - rs, ru + rs }'
}
for ((i = 1; i <= rounds; ++i)); do
  read -r own u s readers < <(side "$capture")
  line="round $i: capture tool $own s of processor ($u user, $s system), its readers $readers s"
  if [ -n "${BASELINE:-}" ]; then
    read -r bown bu bs breaders < <(side "$BASELINE")
    line+="; the baseline $bown s ($bu, $bs), its readers $breaders s: $(ratio "$own" "$bown")x"
  fi
  echo "$line"
done
