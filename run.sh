#!/usr/bin/env bash
# Installs what is missing to build and watch, builds vorka and vorka-capture
# (for a video of the show) and starts the show (with the options given).
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/packages.sh run video
# Without the test group's packages the tests and benchmarks are left out.
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target vorka vorka-capture
exec ./build/vorka "$@"
