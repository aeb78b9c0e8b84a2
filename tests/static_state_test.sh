#!/usr/bin/env bash
# What the show's layers hold in static storage that can change: the one
# show context, and in the assets the working pictures, filled at start-up
# and read-only after. Anything else would carry from one show into the
# next (the page's "play again", a loop) instead of starting afresh.
set -euo pipefail
objects=$(dirname "$1")/CMakeFiles/vorka_core.dir/src
command -v objdump >/dev/null || { echo "objdump is missing"; exit 77; }
[ -d "$objects" ] || { echo "no objects under $objects"; exit 77; }
allowed='^(show::g_show|assets::(LogoImage|NestImage|TuftImage|EggImage|FriedEggImage|HenFrames))$'
found=0
for dir in sequencer show screen assets effects engine3d music; do
  for object in "$objects/$dir"/*.o; do
    [ -e "$object" ] || continue
    if objdump -h "$object" | grep -q '\.gnu\.lto_'; then
      echo "$object holds link-time code only: nothing to look at in this build"
      exit 77
    fi
    # Objects in writable data sections, but not the compiler's own (its
    # references for exception handling, the sanitizers' reserved names).
    while IFS=$'\t' read -r head tail; do
      name=${tail#* }
      name=${name#.hidden }
      [[ $name == DW.ref.* || $name == __* ]] && continue
      [[ $name =~ $allowed ]] && continue
      echo "FAIL: ${object#"$objects"/}: $name is a mutable static object (${head##* })"
      found=1
    done < <(objdump -t -C "$object" | grep -E ' O \.(bss|data)' | grep -vE ' O \.data\.rel\.ro' || true)
  done
done
exit $found
