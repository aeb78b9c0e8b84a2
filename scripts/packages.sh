#!/usr/bin/env bash
# Installs the Debian packages VORKA needs that are not installed yet, by
# purpose: each group is what one kind of use needs.
#
#   scripts/packages.sh GROUP...      install the groups' missing packages
#   scripts/packages.sh               all groups
#   scripts/packages.sh --list GROUP  print one group's packages, one a line
#
# A new need goes into the group of the command that has it; a new group is
# one more entry below and in `groups`.
set -euo pipefail

groups=(run video test package web windows music)

# Building vorka and vorka-capture, and the asset step.
run=(
  g++ cmake make pkg-config
  libsdl2-dev libxmp-dev libpng-dev liblzma-dev libx11-dev
)
# vorka-capture --video encodes with ffmpeg (ffprobe checks the result).
video=(ffmpeg)
# The test suite and the benchmarks.
test=(
  libgtest-dev libgmock-dev libbenchmark-dev python3
  xvfb xauth xdotool imagemagick time x11-utils  # x11-utils: xprop reads the window's icon
  console-setup-linux  # the Terminus console fonts the small font is derived from
  man-db desktop-file-utils appstream  # the install test's validators
  evilwm xfonts-base strace  # the window options test: fullscreen needs a window manager (evilwm will not start without its font, xfonts-base's "fixed"); execs at start-up
  chromium firefox-esr nodejs npm  # the page's browser tests
  pulseaudio pulseaudio-utils  # a null sink for the browsers to play into (Firefox needs one to run its sound)
)
# The Debian package and its checks; the downloads' tarball (release.sh).
package=(dpkg-dev lintian xz-utils)
# The page: Debian's emscripten; libxmp's source is fetched by web.sh itself.
web=(emscripten dpkg-dev llvm-14 node-acorn python3)  # python3: ./web.sh serve
# The Windows programs: the mingw-w64 cross compiler (the libraries' sources are
# fetched by windows.sh itself), and wine with a PulseAudio null sink for
# their tests under Xvfb.
windows=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 libz-mingw-w64-dev
  dpkg-dev cmake make
  wine wine64 pulseaudio pulseaudio-utils xvfb xauth xdotool evilwm xfonts-base imagemagick
)
# Measuring the music (assets/music/measure.py): its loudness, and two other
# players' renders of the module.
music=(sox openmpt123 xmp)

die() { echo "packages.sh: $*" >&2; exit 64; }

# The packages of group $1, one a line.
members() {
  local g=$1 known
  for known in "${groups[@]}"; do
    if [ "$known" = "$g" ]; then
      local -n list=$g
      printf '%s\n' "${list[@]}"
      return 0
    fi
  done
  die "no group '$g' (groups: ${groups[*]})"
}

if [ "${1:-}" = --list ]; then
  [ $# -eq 2 ] || die "usage: scripts/packages.sh --list GROUP"
  members "$2"
  exit 0
fi

[ $# -gt 0 ] || set -- "${groups[@]}"
for g in "$@"; do members "$g" >/dev/null; done  # an unknown group stops here

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}
# Another apt-get (unattended upgrades, a second build) holds the lock for a
# while: wait for it rather than fail.
lock=(-o DPkg::Lock::Timeout=900)
updated=false

# Installs the missing ones of the packages named; $1 is "--no-install-recommends" or "".
install_missing() {
  local recommends=$1 p
  shift
  local missing=()
  for p in "$@"; do
    # An npm of the viewer's own (with a node that is not Debian's) serves as well.
    [ "$p" = npm ] && command -v npm >/dev/null && continue
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      case " ${missing[*]-} " in *" $p "*) ;; *) missing+=("$p") ;; esac
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  if ! $updated; then
    as_root apt-get "${lock[@]}" update -qq
    updated=true
  fi
  as_root env DEBIAN_FRONTEND=noninteractive apt-get "${lock[@]}" install -y -qq $recommends "${missing[@]}"
}

# The test suite has always had its packages' recommendations; the other
# groups need none, which keeps watching light. A package another group put
# in first came without them, so what the tests need of a recommendation is
# named in its group (xvfb's xfonts-base, whose "fixed" evilwm is given).
light=() full=()
for g in "$@"; do
  if [ "$g" = test ]; then
    mapfile -t -O "${#full[@]}" full < <(members "$g")
  else
    mapfile -t -O "${#light[@]}" light < <(members "$g")
  fi
done
[ ${#light[@]} -eq 0 ] || install_missing --no-install-recommends "${light[@]}"
[ ${#full[@]} -eq 0 ] || install_missing "" "${full[@]}"
