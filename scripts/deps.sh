#!/usr/bin/env bash
# Makes sure the Debian packages that building and testing need are present: installs the
# missing ones when run as root, and names them otherwise.
#   usage: scripts/deps.sh [--build-only]    (--build-only: just what the program needs)
set -euo pipefail

# What building the program needs: the tools and the libraries it links, one a line.
build_packages=(
  cmake
  g++
  make
  libncurses-dev
  libsodium-dev
  libssl-dev
)

# What the tests, the fuzzers and the package check need besides.
test_packages=(
  pkg-config
  libgtest-dev
  libvterm-dev
  clang
  libclang-rt-dev  # the sanitizer and fuzzer runtime of the default clang
  groff-base
  man-db
  util-linux
  dpkg-dev
  lintian
  ncurses-term
  acl
  attr
  age
  # The Windows build and its tests under Wine (scripts/windows.sh needs the rest).
  g++-mingw-w64-x86-64-posix
  wine
  wine64
  googletest
  tmux
  # The scrollback check in a real xterm on a virtual display.
  xterm
  xvfb
  xdotool
)

needed=("${build_packages[@]}")
[ "${1:-}" = "--build-only" ] || needed+=("${test_packages[@]}")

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
