#!/usr/bin/env bash
# The video export side by side with its peers, in one run, by hand (not in
# CI: it takes minutes and wants quiet cores):
#  - `vorka-capture --video` of the whole show (web quality, 1440x1080)
#    against ffmpeg alone encoding the very same frames and sound with the
#    very same arguments from raw files (the frames as the export pipes
#    them: yuv420p for web, bgr0 for lossless), alternately, ROUNDS times;
#  - the capture side alone: the same export with ffmpeg replaced by a
#    reader of its pipes, its processor time (user + system, readers
#    included), and, with BASELINE=path/to/an/older/vorka-capture, the same
#    for that build in the same run.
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
cat >"$work/read/ffmpeg" <<'EOF'
#!/bin/sh
cat <&3 >/dev/null & cat <&4 >/dev/null; wait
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
for ((i = 1; i <= rounds; ++i)); do
  read -r _ u s < <(PATH="$work/read:$PATH" measure "${pin[@]}" "$capture" "${run[@]}" --video "$work/side.$extension")
  line="round $i: capture side $(awk -v u="$u" -v s="$s" 'BEGIN { printf "%.2f", u + s }') s of processor ($u user, $s system)"
  if [ -n "${BASELINE:-}" ]; then
    read -r _ bu bs < <(PATH="$work/read:$PATH" measure "${pin[@]}" "$BASELINE" "${run[@]}" --video "$work/side.$extension")
    line+=", the baseline's $(awk -v u="$bu" -v s="$bs" 'BEGIN { printf "%.2f", u + s }') s ($bu, $bs):"
    line+=" $(ratio "$(awk -v u="$u" -v s="$s" 'BEGIN { print u + s }')" "$(awk -v u="$bu" -v s="$bs" 'BEGIN { print u + s }')")x"
  fi
  echo "$line"
done
