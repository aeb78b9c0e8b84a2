#!/usr/bin/env bash
# Every committed picture is what its drawing program makes: each program runs
# in a scratch copy of the sources and its PNGs must equal the committed ones
# byte for byte (a retouch goes into the drawing program). Likewise the small
# font against its Terminus source, when Debian's console fonts are there,
# and the palette file for paint programs against the asset tool's.
set -euo pipefail
capture="$2"
root="$(cd "$(dirname "$0")/.." && pwd)"
assets_tool="$(dirname "$capture")/vorka-assets"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -r "$root/assets" "$work/assets"
mkdir -p "$work/docs"
cd "$work"

# The slow ones side by side; the contact sheet reads the others' pictures.
pids=()
for program in assets/pictures/draw/logo.py assets/pictures/draw/group.py assets/pictures/draw/eggs.py \
               assets/bigfont/draw_bigfont.py assets/icon/draw_icon.py; do
  python3 "$program" >/dev/null &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done
python3 assets/pictures/draw/contact_sheet.py >/dev/null

status=0
cd "$root"
committed=$(git ls-files 'assets/*.png' docs/contact-sheet.png 2>/dev/null) ||
  committed="$(find assets -name '*.png') docs/contact-sheet.png"
for png in $committed; do
  if ! cmp -s "$png" "$work/$png"; then
    echo "FAIL: $png differs from what its drawing program makes" >&2
    status=1
  fi
done

if ls /usr/share/consolefonts/*TerminusBold16.psf.gz >/dev/null 2>&1; then
  python3 "$work/assets/font/from_terminus.py" "$work/smallfont.txt" >/dev/null
  cmp -s assets/font/smallfont.txt "$work/smallfont.txt" ||
    { echo "FAIL: assets/font/smallfont.txt differs from what from_terminus.py makes" >&2; status=1; }
else
  echo "note: Debian's console-setup-linux is not installed; the small font was not regenerated"
fi

"$assets_tool" --gpl "$work/palette.gpl"
cmp -s assets/palette.gpl "$work/palette.gpl" ||
  { echo "FAIL: assets/palette.gpl differs from what vorka-assets --gpl writes" >&2; status=1; }
exit $status
