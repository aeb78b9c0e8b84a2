#!/usr/bin/env bash
# `cmake --install` into a scratch DESTDIR: exactly the files a desktop
# program installs, the installed vorka runs, and the man pages, the desktop
# entry, the metainfo and the icons pass their checks.
set -euo pipefail
build="$(dirname "$(realpath "$1")")"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"

for tool in man desktop-file-validate appstreamcli identify; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed (Debian: man-db, desktop-file-utils, appstream, imagemagick)"
    exit 77
  fi
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR="$work/root" cmake --install "$build" --prefix /usr >/dev/null
usr="$work/root/usr"

id=invalid.vorka.vorka
want="bin/vorka
bin/vorka-capture
share/applications/vorka.desktop
share/doc/vorka/LICENSE
share/doc/vorka/OFL.txt
share/doc/vorka/README.md
share/doc/vorka/vorka.mod
share/doc/vorka/vorka.nfo
share/icons/hicolor/128x128/apps/vorka.png
share/icons/hicolor/16x16/apps/vorka.png
share/icons/hicolor/256x256/apps/vorka.png
share/icons/hicolor/32x32/apps/vorka.png
share/icons/hicolor/48x48/apps/vorka.png
share/icons/hicolor/64x64/apps/vorka.png
share/man/man6/vorka-capture.6
share/man/man6/vorka.6
share/metainfo/$id.metainfo.xml"
got="$(cd "$usr" && find . \( -type f -o -type l \) | sed 's|^\./||' | LC_ALL=C sort)"
[ "$got" = "$want" ] || fail "installed files differ: $(diff <(echo "$want") <(echo "$got") || true)"
[ -z "$(find "$work/root" -mindepth 1 -maxdepth 1 ! -name usr)" ] || fail "files outside the prefix"

for program in vorka vorka-capture; do
  out="$("$usr/bin/$program" --version)" || fail "installed $program --version failed"
  [ "$out" = "$program $version" ] || fail "installed $program --version says '$out', expected '$program $version'"
  [ -x "$usr/bin/$program" ] || fail "$program is not executable"
done

for page in vorka vorka-capture; do
  warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$usr/share/man/man6/$page.6" 2>&1 >/dev/null)" ||
    fail "man cannot format $page.6"
  [ -z "$warnings" ] || fail "man warns about $page.6: $warnings"
  grep -q "^\.TH .* \"vorka $version\"" "$usr/share/man/man6/$page.6" || fail "$page.6 does not name version $version"
done

out="$(desktop-file-validate "$usr/share/applications/vorka.desktop" 2>&1)" || fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate: $out"

# No error and no warning; notes and pedantic remarks are allowed.
out="$(appstreamcli validate --no-net "$usr/share/metainfo/$id.metainfo.xml" 2>&1)" || fail "appstreamcli: $out"
if grep -qE '^(E|W): ' <<<"$out"; then fail "appstreamcli: $out"; fi
grep -q "<release version=\"$version\"" "$usr/share/metainfo/$id.metainfo.xml" || fail "the metainfo lacks release $version"

for size in 16 32 48 64 128 256; do
  icon="$usr/share/icons/hicolor/${size}x${size}/apps/vorka.png"
  got="$(identify -format '%m %wx%h' "$icon")"
  [ "$got" = "PNG ${size}x${size}" ] || fail "icon in ${size}x${size} is $got"
done

echo "install test passed"
