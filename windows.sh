#!/usr/bin/env bash
# VORKA for 64-bit Windows, cross-built with Debian's mingw-w64. Installs what
# is missing (the cross compiler, wine, the sources of Debian's SDL2, libxmp,
# libpng and GoogleTest), builds those libraries static into
# build-windows/deps/, and the programs into build-windows/: vorka.exe and
# vorka-capture.exe, which import only Windows' own DLLs.
#
#   ./windows.sh          build vorka.exe and vorka-capture.exe
#   ./windows.sh test     build them and the tests, and run the tests under wine
#   ./windows.sh zip      build them and write dist/vorka-VERSION-windows-x64.zip
#   ./windows.sh zip DIR  the same zip in DIR (a release's staging folder)
set -euo pipefail
cd "$(dirname "$0")"
root=$PWD
out=$root/build-windows
deps=$out/deps            # the libraries' prefix (include/, lib/)
sources=$out/deps-src     # their Debian sources and builds
jobs=${VORKA_JOBS:-$(nproc)}
toolchain=$root/cmake/mingw-w64-x86_64.cmake

script_name=windows.sh
. scripts/debian.sh

# fetch_source PACKAGE: the unpacked Debian source of PACKAGE (the version the
# archive has) in $sources; prints its folder.
fetch_source() {
  local package=$1 dir=$sources/$1 tree
  tree=$(find "$dir" -mindepth 1 -maxdepth 1 -type d 2>/dev/null | head -1)
  if [ -z "$tree" ]; then
    ensure_deb_src libsdl2 g++-mingw-w64-x86-64-posix
    rm -rf "$dir"
    mkdir -p "$dir"
    (cd "$dir" && apt-get source -qq "$package" >"$dir.log" 2>&1) || die "apt-get source $package failed (see $dir.log)"
    tree=$(find "$dir" -mindepth 1 -maxdepth 1 -type d | head -1)
    [ -n "$tree" ] || die "no source tree after apt-get source $package"
  fi
  echo "$tree"
}

# build_library NAME PACKAGE CMAKE-ARGS...: the Debian source of PACKAGE built
# with CMake for Windows and installed into $deps, once per source version.
build_library() {
  local name=$1 package=$2 src stamp
  shift 2
  src=$(fetch_source "$package")
  stamp=$deps/built-$name
  if [ "$(cat "$stamp" 2>/dev/null)" = "$(basename "$src")" ]; then return 0; fi
  say "building $name ($(basename "$src")) for Windows"
  rm -rf "$sources/$name-build"
  { cmake -S "$src" -B "$sources/$name-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=MinSizeRel \
      -DCMAKE_INSTALL_PREFIX="$deps" -DCMAKE_PREFIX_PATH="$deps" -DBUILD_SHARED_LIBS=OFF \
      -DCMAKE_C_FLAGS="-ffunction-sections -fdata-sections" -DCMAKE_CXX_FLAGS="-ffunction-sections -fdata-sections" \
      "$@" &&
    cmake --build "$sources/$name-build" -j"$jobs" &&
    cmake --install "$sources/$name-build"; } >"$sources/$name-build.log" 2>&1 ||
    die "building $name failed (see $sources/$name-build.log)"
  basename "$src" >"$stamp"
}

# libxmp's Debian source builds with its configure script. Only the module
# player is used: no depackers, no ProWizard converters.
build_libxmp() {
  local src stamp=$deps/built-libxmp
  src=$(fetch_source libxmp)
  if [ "$(cat "$stamp" 2>/dev/null)" = "$(basename "$src")" ]; then return 0; fi
  say "building libxmp ($(basename "$src")) for Windows"
  (cd "$src" && { [ ! -f Makefile ] || make distclean; } >/dev/null 2>&1;
    ./configure --host=x86_64-w64-mingw32 --disable-shared --enable-static --prefix="$deps" \
      CC=x86_64-w64-mingw32-gcc-posix AR=x86_64-w64-mingw32-gcc-ar-posix \
      CFLAGS="-O2 -ffunction-sections -fdata-sections -DLIBXMP_NO_DEPACKERS -DLIBXMP_NO_PROWIZARD" &&
    make static -j"$jobs" && mkdir -p "$deps/lib" "$deps/include" &&
    cp lib/libxmp.a "$deps/lib/" && cp include/xmp.h "$deps/include/") >"$sources/libxmp-build.log" 2>&1 ||
    die "building libxmp failed (see $sources/libxmp-build.log)"
  basename "$src" >"$stamp"
}

build_deps() {
  bash scripts/packages.sh windows
  mkdir -p "$deps" "$sources"
  # Only what the programs use: a window surface, sound, events, timers and
  # threads. No joystick, haptic, sensors, renderer, OpenGL or Vulkan.
  build_library sdl2 libsdl2 -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL2_DISABLE_SDL2MAIN=OFF \
    -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_SENSOR=OFF -DSDL_HIDAPI=OFF -DSDL_RENDER=OFF -DSDL_OPENGL=OFF \
    -DSDL_OPENGLES=OFF -DSDL_VULKAN=OFF -DSDL_DIRECTX=OFF -DSDL_RENDER_D3D=OFF -DSDL_POWER=OFF \
    -DSDL_LOCALE=OFF -DSDL_MISC=OFF -DSDL_FILESYSTEM=OFF -DSDL_LIBC=ON
  build_libxmp
  build_library libpng libpng1.6 -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DPNG_TOOLS=OFF -DSKIP_INSTALL_PROGRAMS=ON
  build_library googletest googletest -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON -Dgtest_disable_pthreads=OFF
}

# The asset step runs on the host, through the native build's own rule.
host_assets() {
  bash scripts/packages.sh run
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build -j"$jobs" --target vorka_core vorka vorka-capture >/dev/null
}

build_programs() {
  local werror=${1:-OFF} tests=${2:-OFF}
  build_deps
  host_assets
  cmake -S . -B "$out" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVORKA_WINDOWS_DEPS="$deps" \
    -DCMAKE_BUILD_TYPE=Release -DVORKA_GENERATED_FROM="$root/build/generated" -DVORKA_TESTS="$tests" \
    -DVORKA_BENCHMARKS=OFF -DVORKA_WERROR="$werror" >/dev/null
  cmake --build "$out" -j"$jobs"
  check_imports "$out/vorka.exe" "$out/vorka-capture.exe"
  local f
  for f in vorka.exe vorka-capture.exe; do say "$f: $(stat -c %s "$out/$f") bytes"; done
}

# Only Windows' own DLLs may be imported: nothing that would have to ship
# beside the programs.
check_imports() {
  local exe dll bad
  for exe in "$@"; do
    bad=""
    while read -r dll; do
      case "${dll,,}" in
        kernel32.dll | user32.dll | gdi32.dll | winmm.dll | imm32.dll | ole32.dll | oleaut32.dll | shell32.dll | \
          version.dll | setupapi.dll | advapi32.dll | msvcrt.dll | ws2_32.dll | bcrypt.dll | api-ms-win-*) ;;
        *) bad+=" $dll" ;;
      esac
    done < <(x86_64-w64-mingw32-objdump -p "$exe" | awk '/DLL Name:/ { print $3 }')
    [ -z "$bad" ] || die "$(basename "$exe") imports DLLs that are not Windows' own:$bad"
  done
}

run_tests() {
  build_programs ON ON
  bash tests/windows/wine_test.sh "$out" "$root/build"
}

# The release zip: both programs, the README, the licences and the credits as
# text with Windows line ends, in a folder of the zip's name; dated from the
# last commit, so the same sources give the same zip.
write_zip() {
  local into=${1:-dist}
  # Reuses the flags build-windows/ was configured with (the test run's, say),
  # so that a release after ./windows.sh test rebuilds nothing.
  local werror tests
  werror=$(sed -n 's/^VORKA_WERROR:BOOL=//p' "$out/CMakeCache.txt" 2>/dev/null)
  tests=$(sed -n 's/^VORKA_TESTS:BOOL=//p' "$out/CMakeCache.txt" 2>/dev/null)
  build_programs "${werror:-OFF}" "${tests:-OFF}"
  local version name stamp
  version=$(sed -n 's/^project(vorka VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
  name=vorka-$version-windows-x64
  stamp=$(git log -1 --format=%ct 2>/dev/null || date +%s)
  mkdir -p "$into"
  python3 - "$out" "$into/$name.zip" "$name" "$stamp" <<'PY'
import sys, time, zipfile
out, target, name, stamp = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
date = time.gmtime(max(stamp, 315532800))[:6]
files = [(f"{out}/vorka.exe", "vorka.exe", False), (f"{out}/vorka-capture.exe", "vorka-capture.exe", False),
         ("README.md", "README.txt", True), ("LICENSE", "LICENSE.txt", True),
         ("assets/font/OFL.txt", "FONT-LICENSE.txt", True), ("assets/credits/credits.txt", "CREDITS.txt", True),
         ("docs/WINDOWS.md", "WINDOWS.txt", True)]
with zipfile.ZipFile(target + ".part", "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    for source, inside, text in files:
        data = open(source, "rb").read()
        if text:
            data = data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
        info = zipfile.ZipInfo(f"{name}/{inside}", date)
        info.compress_type = zipfile.ZIP_DEFLATED
        info.external_attr = (0o755 if not text else 0o644) << 16
        z.writestr(info, data)
import os
os.replace(target + ".part", target)
PY
  say "$into/$name.zip: $(stat -c %s "$into/$name.zip") bytes"
}

case "${1:-build}" in
  build) build_programs ;;
  test) run_tests ;;
  zip) write_zip "${2:-}" ;;
  deps) build_deps ;;
  *) die "usage: ./windows.sh [build | test | zip]" ;;
esac
