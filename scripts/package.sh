#!/usr/bin/env bash
# Builds the Debian package quindora_<version>_<arch>.deb: a release build without tests,
# with Debian's hardening flags, packed by CPack. Prints the package's path last.
#   usage: scripts/package.sh [BUILD_FOLDER]      (default: build-deb in the checkout)
# The package lands in BUILD_FOLDER/package; install it with apt-get install ./<that .deb>.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-deb}")

for tool in dpkg-shlibdeps dpkg-buildflags; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: apt-get install dpkg-dev" >&2; exit 1; }
done

# The flags Debian builds its own packages with: optimisation, fortified calls, a read-only
# relocation table bound at start.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DQUINDORA_BENCH=OFF -DQUINDORA_SANITIZE=OFF -DQUINDORA_FUZZ=OFF \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >&2
cmake --build "$build" -j"${JOBS:-$(nproc)}" >&2
rm -f "$build"/package/*.deb
(cd "$build" && cpack --config CPackConfig.cmake >&2)
ls "$build"/package/*.deb
