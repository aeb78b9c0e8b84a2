#!/usr/bin/env bash
# Builds dist/vorka_VERSION_ARCH.deb (or DIR/...: ./package.sh [DIR]): the normal Release build with Debian's
# hardening flags, laid out as a Debian package (programs in /usr/games, man
# pages and changelog gzipped, a copyright file), its dependencies found by
# dpkg-shlibdeps.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/packages.sh run package

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
eval "$(dpkg-buildflags --export=sh)"
# CMake has no variable of its own for the preprocessor flags: they go with the compilers'.
cflags="$CPPFLAGS $CFLAGS"
cxxflags="$CPPFLAGS $CXXFLAGS"

build=build-package
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVORKA_TESTS=OFF -DVORKA_BENCHMARKS=OFF \
  -DVORKA_DEBIAN_LAYOUT=ON -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_C_FLAGS="$cflags" -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" >/dev/null
cmake --build "$build" -j"$(nproc)"
rm -f "$build"/vorka_*.deb
(cd "$build" && cpack -G DEB >/dev/null)

out=${1:-dist}
mkdir -p "$out"
deb="$(cd "$build" && ls vorka_*.deb)"
rm -f "$out"/vorka_*.deb
# Whole or not at all: copied under a scratch name, then renamed.
cp "$build/$deb" "$out/.$deb.part"
mv -f "$out/.$deb.part" "$out/$deb"
echo "$out/$deb"
