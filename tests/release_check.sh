#!/usr/bin/env bash
# The downloads that ./release.sh --no-video made in dist/: every one is
# there whole and nothing else is half-made, the sums hold, the 64 kB
# tarball's vorka is build-size/vorka byte for byte (whose capture tool
# passes the whole-run fingerprint), and the web zip, unpacked and served
# as its README.txt says, is a working page.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
version="$(sed -n 's/^project(vorka VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)"
arch="$(dpkg --print-architecture)"
deb="vorka_${version}_${arch}.deb"
zip="vorka-$version-web.zip"
tarball="vorka-$version-linux-64k.tar.xz"
windows="vorka-$version-windows-x64.zip"

work="$(mktemp -d)"
server=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Whole files only, and the sums name exactly the downloads made (no video).
scratch="$(cd dist && ls -A | grep -E '^\.|\.part$|\.tmp$' || true)"
[ -z "$scratch" ] || fail "half-made files in dist/: $scratch"
summed="$(awk '{ print $2 }' dist/SHA256SUMS | LC_ALL=C sort | tr '\n' ' ')"
[ "$summed" = "$(printf '%s\n' "$deb" "$tarball" "$zip" "$windows" | LC_ALL=C sort | tr '\n' ' ')" ] ||
  fail "SHA256SUMS names $summed"
(cd dist && sha256sum --strict --quiet -c SHA256SUMS) || fail "the sums do not hold"

# ---- the 64 kB program ----
mkdir "$work/64k"
tar -xJf "dist/$tarball" -C "$work/64k"
small="$work/64k/vorka-$version-linux-64k"
[ "$(cd "$small" && ls | tr '\n' ' ')" = "vorka vorka.nfo vorka.png " ] || fail "the tarball holds $(ls "$small")"
cmp -s "$small/vorka" build-size/vorka || fail "the tarball's vorka is not build-size/vorka"
[ -x "$small/vorka" ] || fail "the tarball's vorka is not executable"
[ "$(stat -c %s "$small/vorka")" -le 65536 ] || fail "the tarball's vorka is over 65,536 bytes"
[ "$("$small/vorka" --version)" = "vorka $version" ] || fail "the tarball's vorka does not run"
cmp -s "$small/vorka.nfo" build-package/data/vorka.nfo || fail "the tarball's vorka.nfo is not the package's"
[ "$(python3 -c 'import sys,struct; d=open(sys.argv[1],"rb").read(29); print(d[12:16]==b"IHDR", struct.unpack(">II",d[16:24]), d[24], d[25])' "$small/vorka.png")" = "True (640, 480) 8 2" ] ||
  fail "the screenshot is not a 640x480 RGB PNG"
(cd build-size && ctest --output-on-failure -R '^Fingerprint\.' >/dev/null) ||
  fail "build-size's capture tool does not pass the fingerprint"

# ---- the Windows programs: the ones the wine tests ran, with their texts ----
mkdir "$work/windows"
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "dist/$windows" "$work/windows"
win="$work/windows/vorka-$version-windows-x64"
[ "$(cd "$win" && LC_ALL=C ls | tr '\n' ' ')" = "CREDITS.txt FONT-LICENSE.txt LICENSE.txt README.txt WINDOWS.txt vorka-capture.exe vorka.exe " ] ||
  fail "the Windows zip holds $(ls "$win")"
for exe in vorka.exe vorka-capture.exe; do
  cmp -s "$win/$exe" "build-windows/$exe" || fail "the Windows zip's $exe is not build-windows/$exe"
done
grep -q $'\r$' "$win/README.txt" || fail "the Windows zip's texts do not have Windows line ends"

# ---- the web page ----
python3 - "dist/$zip" "$work/web" <<'PY' || fail "the zip cannot be unpacked"
import sys, zipfile
zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])
PY
page="$work/web/vorka-$version-web"
# The page's folder as it is, and the README beside it.
[ "$(cd "$page" && find . -type f | LC_ALL=C sort)" = "$( (cd build-web && find . -type f; echo ./README.txt) | LC_ALL=C sort)" ] ||
  fail "the zip holds $(cd "$page" && find . -type f | tr '\n' ' ')"
diff -r -x README.txt "$page" build-web >/dev/null || fail "the zip's page is not build-web's"
grep -q "python3 -m http.server 8086" "$page/README.txt" || fail "README.txt does not say how to serve the page"
# Served as README.txt says (on a free port), in Debian's chromium.
(cd "$page" && exec python3 -u -m http.server 0 --bind 127.0.0.1 >"$work/server.txt" 2>&1) &
server=$!
port=""
for _ in $(seq 100); do
  port="$(sed -n 's/.* port \([0-9]*\).*/\1/p' "$work/server.txt" | head -n 1)"
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || fail "python3 -m http.server did not start: $(cat "$work/server.txt")"
node tests/web/release_page_check.mjs "http://127.0.0.1:$port" || fail "the zip's page does not work"

# ---- a failed step: one line, exit 1, dist/ as it was ----
kill "$server" 2>/dev/null
server=""
mkdir "$work/bin"
cat >"$work/bin/tar" <<'SH'
#!/bin/sh
# A tar that dies half-way through its archive.
for a; do case "$a" in *.tar.xz) echo half >"$a" ;; esac; done
echo "tar: write error: No space left on device" >&2
exit 2
SH
chmod +x "$work/bin/tar"
before="$(cd dist && find . -type f -printf '%p %s %T@\n' | LC_ALL=C sort)"
status=0
PATH="$work/bin:$PATH" ./release.sh --no-video >/dev/null 2>"$work/err.txt" || status=$?
[ "$status" = 1 ] || fail "a failed step exits $status, not 1"
[ "$(wc -l <"$work/err.txt")" = 1 ] &&
  grep -qx 'release.sh: 64k-tar failed: tar: write error: No space left on device (log: build-release/64k-tar.log)' \
    "$work/err.txt" || fail "a failed step says: $(cat "$work/err.txt")"
[ "$(cd dist && find . -type f -printf '%p %s %T@\n' | LC_ALL=C sort)" = "$before" ] ||
  fail "a failed release changed dist/"
[ -z "$(ls -A build-release | grep '^stage\.' || true)" ] || fail "a failed release left its scratch folder"

echo "release check passed"
