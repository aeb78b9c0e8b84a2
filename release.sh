#!/usr/bin/env bash
# Makes every download of a release in dist/:
#   vorka_VERSION_ARCH.deb            the Debian package, as ./package.sh makes it
#   vorka-VERSION-web.zip             the page's folder and a README.txt on serving it
#   vorka-VERSION-linux-64k.tar.xz    the 64 kB vorka of the size build, vorka.nfo, a screenshot
#   vorka-VERSION.mp4                 the whole show at the video defaults (not with --no-video)
#   vorka-VERSION-windows-x64.zip     vorka.exe and vorka-capture.exe (./windows.sh zip), with the texts
#   SHA256SUMS                        the sums of all of them
#
#   ./release.sh [--no-video]
#
# The builds that are there already (build/, build-size/, build-web/) are
# reused and only brought up to date. Each download is made in a scratch
# folder and moved into dist/ whole, once all of them are made: a failure
# says "release.sh: STEP failed: REASON", exits 1 and leaves dist/ as it was.
set -euo pipefail
cd "$(dirname "$0")"
root=$PWD

video=true
for arg in "$@"; do
  case "$arg" in
    --no-video) video=false ;;
    *) echo "release.sh: usage: ./release.sh [--no-video]" >&2; exit 64 ;;
  esac
done

logs=$root/build-release
mkdir -p "$logs" dist
stage=$(mktemp -d "$logs/stage.XXXXXX")
trap 'rm -rf "$stage"' EXIT

fail() {
  echo "release.sh: $1 failed: $2" >&2
  exit 1
}

# step NAME COMMAND...: runs it with its output in build-release/NAME.log; a
# failure is its last line.
step() {
  local name=$1 log=$logs/$1.log
  shift
  echo "release.sh: $name"
  if ! "$@" >"$log" 2>&1; then
    local last
    last=$(grep -v '^[[:space:]]*$' "$log" | tail -n 1 || true)
    fail "$name" "${last:-exit status of $*} (log: build-release/$name.log)"
  fi
}

version=$(sed -n 's/^project(vorka VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
[ -n "$version" ] || fail version "no version in CMakeLists.txt's project()"
jobs=$(nproc)
# The release date of this version: the files in the archives bear it, so an
# archive made again from the same builds is the same, byte for byte.
date=$(sed -n 's/^set(VORKA_RELEASE_DATE \([0-9-]*\).*/\1/p' cmake/install.cmake)
[ -n "$date" ] || fail version "no release date in cmake/install.cmake"
tar_flags=(--sort=name --owner=0 --group=0 --numeric-owner --mtime="$date 00:00:00Z")
artefacts=()

# ---- the Debian package ----
step package ./package.sh "$stage"
deb=$(tail -n 1 "$logs/package.log")
[ -f "$deb" ] || fail package "./package.sh named no package"
artefacts+=("$(basename "$deb")")

# ---- the web page ----
step web bash ./web.sh
web_name=vorka-$version-web
mkdir -p "$stage/$web_name"
cp -R build-web/. "$stage/$web_name/"  # the page is whatever its folder holds
cat >"$stage/$web_name/README.txt" <<TXT
VORKA $version, the 64 kB intro by DEMO TEAM, as a web page.

This folder is the whole page. Put it on any static web host as it is; it
needs no special headers. Browsers do not run the page opened straight from
the disk (file://), so serve it, for instance with Python:

    cd $web_name
    python3 -m http.server 8086

and open http://127.0.0.1:8086/ in a browser with WebAssembly SIMD
(Chrome or Edge 91, Firefox 89, Safari 16.4 or newer). A click or a key
starts the show with its sound; any key ends it. ?seed=N fixes the seed.
TXT
step web-zip python3 - "$stage" "$web_name" "$date" <<'PY'
import os, sys, zipfile
stage, name, date = sys.argv[1:]
stamp = tuple(int(p) for p in date.split("-")) + (0, 0, 0)
files = sorted(os.path.relpath(os.path.join(d, f), stage)
               for d, _, names in os.walk(os.path.join(stage, name)) for f in names)
with zipfile.ZipFile(os.path.join(stage, name + ".zip"), "w", zipfile.ZIP_DEFLATED) as z:
    for f in files:
        info = zipfile.ZipInfo(f, stamp)
        info.compress_type = zipfile.ZIP_DEFLATED
        info.external_attr = 0o644 << 16
        z.writestr(info, open(os.path.join(stage, f), "rb").read())
PY
artefacts+=("$web_name.zip")

# ---- the 64 kB program ----
step size-configure cmake -S . -B build-size -DCMAKE_BUILD_TYPE=MinSizeRel -DVORKA_SIZE=ON -DVORKA_BENCHMARKS=OFF \
  -DVORKA_WERROR=ON
step size-build cmake --build build-size -j"$jobs" --target vorka vorka-capture
size=$(stat -c %s build-size/vorka)
[ "$size" -le 65536 ] || fail size-build "build-size/vorka is $size bytes, over 65,536"
small_name=vorka-$version-linux-64k
mkdir -p "$stage/$small_name"
cp build-size/vorka "$stage/$small_name/vorka"
cp build-package/data/vorka.nfo "$stage/$small_name/vorka.nfo"
# The screenshot: the opening's finished picture, as the window shows it.
step screenshot bash -c "cd '$stage' && '$root/build-size/vorka-capture' --seed 1 --no-sound --frames shot \
  --size 640x480 --first 1000 --last 1000"
mv "$stage/shot/001000.png" "$stage/$small_name/vorka.png"
step 64k-tar tar -C "$stage" "${tar_flags[@]}" -cJf "$stage/$small_name.tar.xz" "$small_name"
artefacts+=("$small_name.tar.xz")

# ---- the video ----
if $video; then
  step video-build cmake --build build -j"$jobs" --target vorka-capture
  step video bash -c "cd '$stage' && '$root/build/vorka-capture' --video 'vorka-$version.mp4'"
  artefacts+=("vorka-$version.mp4")
fi

# ---- the Windows programs, cross-built with mingw-w64 ----
windows_name="vorka-$version-windows-x64.zip"
step windows-zip bash ./windows.sh zip "$stage"
artefacts+=("$windows_name")

# ---- more downloads go here: each makes its file in $stage and adds its name to artefacts ----

# ---- the sums, then everything into dist/ at once ----
step sums bash -c "cd '$stage' && sha256sum ${artefacts[*]} >SHA256SUMS"
for f in "${artefacts[@]}" SHA256SUMS; do
  mv -f "$stage/$f" "dist/$f" || fail move "cannot move $f into dist/"
done
echo "release.sh: the downloads of VORKA $version are in dist/:"
(cd dist && ls -l "${artefacts[@]}" SHA256SUMS)
# A video an earlier run made is the user's to keep, but it is no part of
# this release: it is not summed, and it may not show this build.
if ! $video && [ -e "dist/vorka-$version.mp4" ]; then
  echo "release.sh: dist/vorka-$version.mp4 is from an earlier run, not in SHA256SUMS; remove it or run ./release.sh with the video"
fi
