#!/usr/bin/env bash
# VORKA as a web page. Installs what is missing (Debian's emscripten, the
# source of Debian's libxmp), builds libxmp and the page with emscripten, and
# writes the page to build-web/ (index.html, vorka.js, vorka.wasm,
# vorka-audio.js: a static folder for any static web host).
#
#   ./web.sh               build the page
#   ./web.sh serve [PORT] [ADDRESS]
#                          build it if needed and serve it on http://ADDRESS:PORT/
#                          (127.0.0.1 and 8086 unless given; 0.0.0.0 lets a phone in)
#   ./web.sh test          build it and run the browser tests (Debian's chromium and
#                          firefox-esr, headless; a PulseAudio null sink for the sound)
set -euo pipefail
cd "$(dirname "$0")"
root=$PWD
page=$root/build-web          # what a web host serves
work=$root/build-emscripten   # libxmp's source and build, the page's CMake build
jobs=$(nproc)

script_name=web.sh
. scripts/debian.sh

# Emscripten's JavaScript optimiser needs Debian's node modules (acorn); a
# node that is not Debian's does not look there.
set_node_path() {
  node -e "require('acorn')" 2>/dev/null && return 0
  local acorn
  # Read the whole list: a reader that stops early gives dpkg a SIGPIPE,
  # which pipefail turns into a failure.
  acorn=$(dpkg -L node-acorn | awk '/\/acorn\/package\.json$/ && !found { print; found = 1 }')
  [ -n "$acorn" ] || die "node-acorn has no acorn module"
  export NODE_PATH="$(dirname "$(dirname "$acorn")")${NODE_PATH:+:$NODE_PATH}"
}

# Debian's emscripten keeps its prebuilt libraries in a cache it may write to;
# a user who cannot write there gets a copy of it.
set_cache() {
  local cache
  cache=$(em-config CACHE)
  if [ ! -w "$cache" ]; then
    mkdir -p "$work"
    [ -d "$work/em-cache" ] || cp -a "$cache" "$work/em-cache"
    export EM_CACHE=$work/em-cache
  fi
}

build_libxmp() {
  local version src prefix=$work/libxmp
  version=$(dpkg-query -W -f='${Version}' libxmp-dev)
  if [ -f "$prefix/lib/libxmp.a" ] && [ "$(cat "$prefix/version" 2>/dev/null)" = "$version" ]; then
    return 0
  fi
  ensure_deb_src libxmp libxmp-dev
  rm -rf "$work/libxmp-source" "$prefix"
  mkdir -p "$work/libxmp-source" "$prefix/lib" "$prefix/include"
  say "fetching the source of libxmp $version"
  (cd "$work/libxmp-source" && apt-get source -qq "libxmp=$version" >/dev/null 2>&1) ||
    (cd "$work/libxmp-source" && apt-get source -qq libxmp >/dev/null) ||
    die "apt-get source libxmp failed"
  src=$(find "$work/libxmp-source" -mindepth 1 -maxdepth 1 -type d -name 'libxmp-*' | head -1)
  [ -n "$src" ] || die "no libxmp source tree after apt-get source"
  say "building libxmp with emscripten"
  # Only the module player is used: no depackers, no ProWizard converters.
  (cd "$src" &&
    emconfigure ./configure --host=wasm32-unknown-emscripten --disable-shared --enable-static \
      CFLAGS="-O2 -DLIBXMP_NO_DEPACKERS -DLIBXMP_NO_PROWIZARD" >"$work/libxmp-configure.log" 2>&1 &&
    emmake make static -j"$jobs" >"$work/libxmp-make.log" 2>&1) ||
    die "building libxmp failed (see $work/libxmp-*.log)"
  cp "$src/lib/libxmp.a" "$prefix/lib/"
  cp "$src/include/xmp.h" "$prefix/include/"
  echo "$version" >"$prefix/version"
}

# libxmp's own functions, which never wait: kept out of the asyncify
# instrumentation.
list_libxmp_functions() {
  llvm-nm-14 --defined-only "$work/libxmp/lib/libxmp.a" 2>/dev/null |
    awk '$2 ~ /^[tTwW]$/ { print $3 }' | sort -u >"$work/libxmp-functions.txt.new"
  if ! cmp -s "$work/libxmp-functions.txt.new" "$work/libxmp-functions.txt"; then
    mv "$work/libxmp-functions.txt.new" "$work/libxmp-functions.txt"
  else
    rm "$work/libxmp-functions.txt.new"
  fi
}

build_page() {
  local werror=${1:-OFF}
  need_packages emscripten dpkg-dev llvm-14 node-acorn
  set_node_path
  set_cache
  mkdir -p "$work" "$page"
  build_libxmp
  list_libxmp_functions
  # The asset step runs on the host, through the native build's own rule.
  bash scripts/packages.sh
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build -j"$jobs" --target vorka_core vorka-capture >/dev/null
  emcmake cmake -S src/platform/web -B "$work/page" -DCMAKE_BUILD_TYPE=Release \
    -DVORKA_GENERATED="$root/build/generated" -DVORKA_XMP_PREFIX="$work/libxmp" \
    -DVORKA_XMP_FUNCTIONS="$work/libxmp-functions.txt" -DVORKA_CAPTURE="$root/build/vorka-capture" -DVORKA_PAGE_DIR="$page" -DVORKA_WERROR="$werror" >/dev/null
  # The list names every function of libxmp; binaryen warns about each one
  # the page does not link.
  cmake --build "$work/page" -j"$jobs" 2>&1 | { grep -v 'Asyncify removelist contained a non-existing' || true; }
  local total=0 f size
  for f in index.html vorka.js vorka.wasm vorka-audio.js poster.png icon.png; do
    size=$(gzip -9 -c "$page/$f" | wc -c)
    total=$((total + size))
  done
  say "the page is in build-web/ ($((total / 1024)) KB gzipped: html, js, wasm, worklet, poster, icon)"
}

serve() {
  local port=${1:-8086} address=${2:-127.0.0.1} shown
  [ $# -le 2 ] || die "usage: ./web.sh serve [PORT] [ADDRESS]"
  [[ $port =~ ^[0-9]+$ ]] && [ "$port" -ge 1 ] && [ "$port" -le 65535 ] || die "the port is a number from 1 to 65535"
  [[ $address =~ ^[0-9A-Fa-f.:]+$ ]] || die "the address is an IP address (127.0.0.1, 0.0.0.0, ::)"
  [ -f "$page/vorka.wasm" ] || build_page
  shown=$address
  [[ $address == *:* ]] && shown="[$address]"
  case $address in
    0.0.0.0|::) say "serving build-web/ on every address of this machine, port $port (Ctrl+C to stop)" ;;
    *) say "serving build-web/ on http://$shown:$port/ (Ctrl+C to stop)" ;;
  esac
  exec python3 "$root/scripts/serve_page.py" "$page" "$port" "$address"
}

run_tests() {
  build_page ON  # the tests hold the page to the project's warning-clean build
  need_packages chromium firefox-esr pulseaudio pulseaudio-utils nodejs
  command -v npm >/dev/null || need_packages npm
  cmake --build build -j"$jobs" --target vorka-capture vorka >/dev/null
  (cd tests/web && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
  node --test-reporter=spec tests/web/stream_test.mjs
  node --test-reporter=spec tests/web/browser_test.mjs
  node --test-reporter=spec tests/web/firefox_test.mjs
}

case "${1:-build}" in
  build) build_page ;;
  serve) shift; serve "$@" ;;
  test) run_tests ;;
  *) die "usage: ./web.sh [build | serve [PORT] [ADDRESS] | test]" ;;
esac
