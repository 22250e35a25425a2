#!/usr/bin/env bash
# Makes sure the Debian packages that building and testing need are present: installs the
# missing ones when run as root, and names them otherwise.
set -euo pipefail

needed=(cmake g++ make pkg-config libgtest-dev libbenchmark-dev libvterm-dev tmux clang
        libclang-rt-14-dev groff-base man-db util-linux libncurses-dev ncurses-term)
[ "${1:-}" = "--build-only" ] && needed=(cmake g++ make pkg-config libncurses-dev)

missing=()
for pkg in "${needed[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "Installing missing packages: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
else
  echo "Missing Debian packages: ${missing[*]}" >&2
  echo "Install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
