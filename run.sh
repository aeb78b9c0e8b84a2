#!/usr/bin/env bash
# Installs what is missing to build and watch, builds vorka and vorka-capture
# (for a video of the show) and starts the show (with the options given).
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/packages.sh run video
# A new build leaves out the tests and benchmarks, which need the test
# group's packages; one made before keeps its choice.
fresh=()
[ -f build/CMakeCache.txt ] || fresh=(-DVORKA_TESTS=OFF -DVORKA_BENCHMARKS=OFF)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release "${fresh[@]}" >/dev/null
cmake --build build -j"$(nproc)" --target vorka vorka-capture
exec ./build/vorka "$@"
