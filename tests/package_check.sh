#!/usr/bin/env bash
# The Debian package that ./package.sh built (the argument): lintian finds no
# error and no warning, its fields and files are a packager's, the programs
# are hardened, and unpacked into a scratch folder (never installed) they run.
set -euo pipefail
deb="$(realpath "$1")"
here="$(cd "$(dirname "$0")/.." && pwd)"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$here/build-package/CMakeCache.txt")"
arch="$(dpkg --print-architecture)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

[ "$(basename "$deb")" = "vorka_${version}_${arch}.deb" ] || fail "package named $(basename "$deb")"

# lintian: everything it says is shown; errors and warnings fail.
status=0
report="$(lintian --fail-on error,warning --info --display-info --tag-display-limit 0 "$deb" 2>&1)" || status=$?
report="$(grep -v 'running with root privileges' <<<"$report" || true)"
[ -n "$report" ] && echo "$report"
[ "$status" = 0 ] || fail "lintian exited $status"
if grep -qE '^(E|W): ' <<<"$report"; then fail "lintian reports errors or warnings"; fi

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = vorka ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Section)" = games ] || fail "Section: $(field Section)"
[ "$(field Maintainer)" = "DEMO TEAM <demoteam@vorka.invalid>" ] || fail "Maintainer: $(field Maintainer)"
[ "$(field Suggests)" = ffmpeg ] || fail "Suggests: $(field Suggests)"
depends="$(field Depends)"
for library in libc6 libsdl2-2.0-0 libxmp4 libpng16-16 libstdc++6; do
  grep -q "$library (>= " <<<"$depends" || fail "Depends lacks $library: $depends"
done
[ "$(field Description | wc -l)" -gt 3 ] || fail "no extended description"

want="usr/games/vorka
usr/games/vorka-capture
usr/share/applications/vorka.desktop
usr/share/doc/vorka/LICENSE
usr/share/doc/vorka/OFL.txt
usr/share/doc/vorka/README.md
usr/share/doc/vorka/changelog.gz
usr/share/doc/vorka/copyright
usr/share/doc/vorka/vorka.mod
usr/share/doc/vorka/vorka.nfo
usr/share/icons/hicolor/128x128/apps/vorka.png
usr/share/icons/hicolor/16x16/apps/vorka.png
usr/share/icons/hicolor/256x256/apps/vorka.png
usr/share/icons/hicolor/32x32/apps/vorka.png
usr/share/icons/hicolor/48x48/apps/vorka.png
usr/share/icons/hicolor/64x64/apps/vorka.png
usr/share/man/man6/vorka-capture.6.gz
usr/share/man/man6/vorka.6.gz
usr/share/metainfo/invalid.vorka.vorka.metainfo.xml"
dpkg-deb -x "$deb" "$work/root"
got="$(cd "$work/root" && find . \( -type f -o -type l \) | sed 's|^\./||' | LC_ALL=C sort)"
[ "$got" = "$want" ] || fail "packaged files differ: $(diff <(echo "$want") <(echo "$got") || true)"

for program in vorka vorka-capture; do
  binary="$work/root/usr/games/$program"
  out="$("$binary" --version)" || fail "unpacked $program --version failed"
  [ "$out" = "$program $version" ] || fail "unpacked $program --version says '$out'"
  # Debian's hardening flags: full RELRO, bind now, PIE, stack protector, fortified calls.
  headers="$(readelf -hldW "$binary")"
  symbols="$(nm -D "$binary")"
  grep -q GNU_RELRO <<<"$headers" || fail "$program: no RELRO"
  grep -qE 'FLAGS.*BIND_NOW|FLAGS_1.*NOW' <<<"$headers" || fail "$program: not bound now"
  grep -q 'DYN (Position-Independent Executable' <<<"$headers" || fail "$program: not PIE"
  grep -q __stack_chk_fail <<<"$symbols" || fail "$program: no stack protector"
  grep -q '_chk@' <<<"$symbols" || fail "$program: no fortified functions"
done

for page in vorka vorka-capture; do
  warnings="$(zcat "$work/root/usr/share/man/man6/$page.6.gz" |
    LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z - 2>&1 >/dev/null)" || fail "man cannot format $page.6.gz"
  [ -z "$warnings" ] || fail "man warns about $page.6.gz: $warnings"
done
zcat "$work/root/usr/share/doc/vorka/changelog.gz" | head -n 1 | grep -q "^vorka ($version) " ||
  fail "the changelog's newest entry is not $version"

# For collectors: the module as the show plays it, and the release's info
# file: UTF-8, at most 80 columns, the release facts and every line of the
# end scroller's credits.
doc="$work/root/usr/share/doc/vorka"
cmp -s "$doc/vorka.mod" "$here/assets/music/vorka.mod" || fail "vorka.mod is not the show's module"
python3 - "$doc/vorka.nfo" "$here/assets/credits/credits.txt" "$version" <<'PY' || fail "vorka.nfo is not the release's info file"
import sys
nfo_path, credits_path, version = sys.argv[1:]
try:
    nfo = open(nfo_path, encoding="utf-8").read()
except UnicodeDecodeError as e:
    sys.exit(f"vorka.nfo is not UTF-8: {e}")
lines = nfo.split("\n")
if max(len(l) for l in lines) > 80:
    sys.exit("vorka.nfo has lines over 80 columns")
if f"Release ........ {version}," not in nfo:
    sys.exit("vorka.nfo does not name the release")
stripped = [l.strip() for l in lines]
for credit in open(credits_path, encoding="utf-8").read().splitlines():
    if credit.strip() and credit.strip() not in stripped:
        sys.exit(f"vorka.nfo lacks the credits line {credit.strip()!r}")
PY
# No homepage until the show has a real address of its own.
metainfo="$work/root/usr/share/metainfo/invalid.vorka.vorka.metainfo.xml"
! grep -q '<url' "$metainfo" || fail "the metainfo names an address: $(grep '<url' "$metainfo")"

echo "package check passed"
