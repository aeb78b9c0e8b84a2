#!/usr/bin/env bash
# The size build's vorka in its category: at most 65,536 bytes, stripped,
# with the shared system libraries outside the count. Prints the figure and
# the sections, largest last.
set -euo pipefail
vorka="$1"
limit=65536
bytes=$(stat -c %s "$vorka")
echo "vorka: $bytes bytes (limit $limit, $((limit - bytes)) to spare)"
size -A "$vorka" | awk 'NR > 2 && $2 > 0 && $1 != "Total"' | sort -k2 -n | tail -n 8
if [ "$bytes" -gt "$limit" ]; then
  echo "FAIL: vorka is $((bytes - limit)) bytes over $limit" >&2
  exit 1
fi
