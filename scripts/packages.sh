#!/usr/bin/env bash
# Installs the Debian packages VORKA needs that are not installed yet.
set -euo pipefail

packages=(
  g++ cmake make pkg-config
  libsdl2-dev libxmp-dev libpng-dev liblzma-dev libx11-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool imagemagick time python3
  console-setup-linux  # the Terminus console fonts the small font is derived from
  # installing and packaging, and their checks
  dpkg-dev lintian man-db desktop-file-utils appstream
  evilwm strace  # the window options test: fullscreen needs a window manager; execs at start-up
  ffmpeg  # vorka-capture --video encodes with it (ffprobe checks the result)
  sox openmpt123 xmp  # assets/music/measure.py: the music's loudness, and two other players' renders
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
else
  sudo apt-get update -qq
  sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi
