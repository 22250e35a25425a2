#!/usr/bin/env bash
# Builds OpenSSL's libcrypto 3.5 (the first with ML-KEM, for the post-quantum age keys) from
# Debian 13's source package into PREFIX: only the static library and its headers. It runs
# once per prefix; a prefix that already holds the library is left as it is.
#   usage: scripts/bundled-openssl.sh PREFIX [linux-x86_64|mingw64]
#   (mingw64 cross-builds the Windows library with mingw-w64, as scripts/windows.sh does)
# Needs root only when apt has no source entry for Debian 13 yet (it adds one, in a file of
# its own) or when a package that unpacks and builds the sources is missing.
set -euo pipefail
prefix=${1:?usage: scripts/bundled-openssl.sh PREFIX [linux-x86_64|mingw64]}
target=${2:-linux-x86_64}
jobs=${JOBS:-4}
suite=trixie
entry=/etc/apt/sources.list.d/debian-$suite-src.sources

if [ -f "$prefix/lib/libcrypto.a" ] && [ -f "$prefix/include/openssl/ml_kem.h" ]; then
  exit 0
fi

as_root_or_say() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "$1" >&2
    exit 1
  fi
}

# What unpacks and builds the sources.
missing=()
for pkg in dpkg-dev make perl gcc; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
if [ ${#missing[@]} -gt 0 ]; then
  as_root_or_say "Missing Debian packages: ${missing[*]} (install them, or run this as root)"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# apt-get source needs a source entry for Debian 13; only sources, so no binary package of
# this machine changes.
have_source() {
  apt-get source --print-uris -qq "openssl/$suite" >/dev/null 2>&1
}
if ! have_source; then
  as_root_or_say "apt has no source entry for Debian 13 ($suite); as root, this script adds $entry"
  echo "Adding a source entry for Debian 13 ($suite): $entry"
  cat >"$entry" <<EOF
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $suite $suite-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: $suite-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  apt-get update -qq
fi

mkdir -p "$prefix"
prefix=$(cd "$prefix" && pwd)
sources=$prefix/src
rm -rf "$sources"
mkdir -p "$sources"
echo "== unpacking Debian 13's OpenSSL source package"
(cd "$sources" && apt-get source -qq "openssl/$suite" >"$sources/unpack.log" 2>&1) || {
  cat "$sources/unpack.log" >&2
  exit 1
}
dir=$(find "$sources" -maxdepth 1 -type d -name 'openssl-[0-9]*' | sort -V | tail -n 1)

options=(no-shared no-tests --prefix="$prefix" --libdir=lib)
case $target in
  linux-x86_64) ;;
  mingw64) options+=(--cross-compile-prefix=x86_64-w64-mingw32- CC=gcc-posix) ;;
  *) echo "unknown target: $target" >&2; exit 2 ;;
esac
echo "== building libcrypto $(basename "$dir") for $target"
# An older OpenSSL in the prefix (one without ML-KEM) goes first, headers and all.
(cd "$dir" && ./Configure "$target" "${options[@]}" >"$sources/configure.log" 2>&1 &&
  make -s -j"$jobs" build_libs >"$sources/make.log" 2>&1 &&
  rm -rf "$prefix/include/openssl" "$prefix"/lib/lib{crypto,ssl}.a \
    "$prefix"/lib/pkgconfig/{libcrypto,libssl,openssl}.pc &&
  make -s install_dev >"$sources/install.log" 2>&1) || {
  tail -n 40 "$sources"/*.log >&2
  exit 1
}
# The unpacked sources are no longer needed.
rm -rf "$dir"
