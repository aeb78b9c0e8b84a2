#!/usr/bin/env bash
# The README's two commands on a fresh Debian 12: a minimal bookworm put into
# DIR by debootstrap, with this machine's apt sources, a clone of this
# repository's HEAD in it, and inside it, as root and pinned to CORES,
# `./run.sh --version` (run) or `bash .ci/run` (test), timed from the first
# package to the last test. Not part of CI: a measurement, and the check that
# the setup scripts name every package a fresh machine lacks.
#
#   sudo bench/fresh_debian.sh DIR [run|test] [CORES]   (defaults: test, 0,1)
#
# Needs root and debootstrap (Debian: debootstrap). DIR must not exist; it is
# left behind, to be removed once the run has ended. Nothing of this
# machine's is mounted into it (its /proc, /sys, /dev/pts and /dev/shm are
# file systems of their own, its /dev the nodes debootstrap made), so
# removing it cannot reach this machine's files. The X servers inside share
# this machine's abstract sockets, so start no other X server while it runs.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
dir=${1:?usage: bench/fresh_debian.sh DIR [run|test] [CORES]}
what=${2:-test}
cores=${3:-0,1}
case $what in
  run) command='./run.sh --version' ;;
  test) command='bash .ci/run' ;;
  *) echo "fresh_debian.sh: run or test, not '$what'" >&2; exit 64 ;;
esac
[ "$(id -u)" -eq 0 ] || { echo "fresh_debian.sh: needs root (debootstrap, chroot, mounts)" >&2; exit 64; }
command -v debootstrap >/dev/null || { echo "fresh_debian.sh: needs debootstrap (Debian: debootstrap)" >&2; exit 64; }
[ ! -e "$dir" ] || { echo "fresh_debian.sh: $dir exists; give a new directory" >&2; exit 64; }

mirror=$(apt-cache policy | awk '$2 ~ /^https?:\/\// && $3 ~ /^bookworm\// { print $2; exit }')
debootstrap --variant=minbase bookworm "$dir" "${mirror:-http://deb.debian.org/debian}" >"$dir.debootstrap.log" 2>&1 ||
  { echo "fresh_debian.sh: debootstrap failed (see $dir.debootstrap.log)" >&2; exit 1; }
# The same archives as this machine (security and updates too), as a
# machine installed from them has.
rm -f "$dir/etc/apt/sources.list"
cp -r /etc/apt/sources.list /etc/apt/sources.list.d "$dir/etc/apt/" 2>/dev/null || true
rm -f "$dir"/etc/apt/sources.list.d/vorka-deb-src.list  # what the build scripts add themselves
cp /etc/resolv.conf "$dir/etc/resolv.conf"
# This machine's own trust, such as a proxy's certificate authority, is the
# machine's and not the project's: ca-certificates takes it in when it is
# installed, and the variables that name the bundle go in as they are here.
mkdir -p "$dir/usr/local/share/ca-certificates"
cp -r /usr/local/share/ca-certificates/. "$dir/usr/local/share/ca-certificates/" 2>/dev/null || true
trust=()
for v in NODE_EXTRA_CA_CERTS SSL_CERT_FILE SSL_CERT_DIR; do
  [ -n "${!v:-}" ] && trust+=("$v=${!v}")
done

mounted=()
unmount() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; --i)); do umount -l "${mounted[i]}" 2>/dev/null || true; done
}
trap unmount EXIT
# Instances of their own, never binds of this machine's: a bound /dev or
# /sys would let a removal of DIR delete this machine's devices.
mount -t proc proc "$dir/proc" && mounted+=("$dir/proc")
mount -t sysfs sysfs "$dir/sys" && mounted+=("$dir/sys")
mkdir -p "$dir/dev/pts" "$dir/dev/shm"
mount -t devpts -o newinstance,ptmxmode=0666,mode=620 devpts "$dir/dev/pts" && mounted+=("$dir/dev/pts")
ln -sf pts/ptmx "$dir/dev/ptmx"
mount -t tmpfs -o size=16g tmpfs "$dir/dev/shm" && mounted+=("$dir/dev/shm")
git clone -q "$here" "$dir/root/vorka"

echo "fresh_debian.sh: $command in a fresh Debian 12 at $dir, cores $cores ($(git -C "$here" log -1 --format=%h))"
start=$(date +%s)
status=0
taskset -c "$cores" chroot "$dir" /usr/bin/env -i HOME=/root TERM=xterm LANG=C.UTF-8 "${trust[@]}" \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  bash -c "cd /root/vorka && $command" >"$dir.log" 2>&1 || status=$?
elapsed=$(($(date +%s) - start))
echo "fresh_debian.sh: exit $status after $((elapsed / 60)) min $((elapsed % 60)) s (its output: $dir.log)"
exit $status
