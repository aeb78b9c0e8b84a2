#!/usr/bin/env bash
# Installs what is missing, builds VORKA and starts it (with the options given).
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/packages.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target vorka
exec ./build/vorka "$@"
