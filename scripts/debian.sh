# Shared by the build scripts (source it after setting script_name): running
# as root, Debian packages installed when missing, and apt-get source's
# deb-src entry.

say() { echo "$script_name: $*"; }
die() { echo "$script_name: $*" >&2; exit 1; }

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs the Debian packages named that are not installed yet.
need_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  say "installing ${missing[*]}"
  as_root apt-get -o DPkg::Lock::Timeout=900 update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -qq \
    --no-install-recommends "${missing[@]}"
}

# ensure_deb_src SOURCE BINARY: apt-get source needs a deb-src entry. When
# there is none for SOURCE, add one for the archive and suite the installed
# package BINARY came from.
ensure_deb_src() {
  apt-cache showsrc "$1" 2>/dev/null | grep -q "^Package: $1\$" && return 0
  local origin uri suite component keyring line
  origin=$(apt-cache policy "$2" | awk '$2 ~ /^https?:\/\// { print $2, $3; exit }')
  [ -n "$origin" ] || die "cannot tell which archive $2 comes from"
  uri=${origin%% *}
  suite=${origin#* }
  component=${suite#*/}
  suite=${suite%%/*}
  keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  line="deb-src $uri $suite $component"
  [ -f "$keyring" ] && line="deb-src [signed-by=$keyring] $uri $suite $component"
  say "adding the source entry: $line"
  echo "$line" | as_root tee /etc/apt/sources.list.d/vorka-deb-src.list >/dev/null
  as_root apt-get -o DPkg::Lock::Timeout=900 update -qq
}
