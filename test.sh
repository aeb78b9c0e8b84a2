#!/usr/bin/env bash
# Installs what is missing, builds everything, runs the whole test suite and
# the web page's browser tests, then builds once more with AddressSanitizer
# and UndefinedBehaviorSanitizer and runs the suite again under them (the
# window test excepted).
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/packages.sh
jobs="$(nproc)"

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$jobs"
(cd build && ctest -j"$jobs" --output-on-failure)

# The web page: built with emscripten, then tested in Debian's chromium.
bash ./web.sh test

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORKA_SANITIZE=ON -DVORKA_BENCHMARKS=OFF >/dev/null
cmake --build build-sanitize -j"$jobs"
(cd build-sanitize && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest -j"$jobs" --output-on-failure -E 'window')
