#!/usr/bin/env bash
# Installs what is missing, builds everything, runs the whole test suite,
# builds and checks the Debian package, builds the web page and tests it in
# Debian's chromium and firefox-esr, cross-builds the Windows programs and
# tests them under wine, checks the 64 kB size build and its fingerprint, then
# builds once more with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs the suite again under them (the tests
# of the real window excepted: label x11).
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/packages.sh
jobs="$(nproc)"

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVORKA_WERROR=ON >/dev/null
cmake --build build -j"$jobs"
(cd build && ctest -j"$jobs" --output-on-failure)

# The Debian package: built as ./package.sh builds it, checked with lintian,
# unpacked into a scratch folder and run there (never installed).
./package.sh
bash tests/package_check.sh dist/vorka_*.deb

# The web page: built with emscripten, then tested in Debian's chromium and firefox-esr.
bash ./web.sh test

# The Windows programs: cross-built with mingw-w64, then tested under wine.
bash ./windows.sh test

# The size build: vorka in 64 kB, and the whole-run fingerprint of its capture
# tool, built from the same packed data, unchanged.
cmake -S . -B build-size -DCMAKE_BUILD_TYPE=MinSizeRel -DVORKA_SIZE=ON -DVORKA_BENCHMARKS=OFF -DVORKA_WERROR=ON >/dev/null
cmake --build build-size -j"$jobs" --target vorka vorka-capture vorka_tests
(cd build-size && ctest --output-on-failure -R '^(size_check|Fingerprint\.)')

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORKA_SANITIZE=ON -DVORKA_BENCHMARKS=OFF \
  -DVORKA_WERROR=ON >/dev/null
cmake --build build-sanitize -j"$jobs"
(cd build-sanitize && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest -j"$jobs" --output-on-failure -LE x11)
