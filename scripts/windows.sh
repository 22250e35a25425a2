#!/usr/bin/env bash
# Builds the Windows program on this Debian machine: the crypto libraries cross-built from
# Debian's own source packages (once per build folder), then build-windows/quindora.exe,
# linked statically so that it needs only Windows' own DLLs, and the zip to hand out.
#   usage: scripts/windows.sh [--tests]    (--tests: the test programs too, run under Wine)
# Needs root for the packages it installs, as scripts/deps.sh does.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
build=${WINDOWS_BUILD_DIR:-build-windows}
host=x86_64-w64-mingw32
tests=OFF
[ "${1:-}" = "--tests" ] && tests=ON

# The cross compiler, Wine to run what it makes, and what unpacks and builds the libraries.
packages=(cmake make perl dpkg-dev autoconf automake libtool g++-mingw-w64-x86-64-posix wine wine64
  zip groff-base)
[ "$tests" = ON ] && packages+=(googletest)

missing=()
for pkg in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done

# apt-get source needs the archive's source entries beside its binary ones.
have_source_entries() {
  [ -n "$(apt-cache showsrc libsodium 2>/dev/null)" ]
}

if [ ${#missing[@]} -gt 0 ] || ! have_source_entries; then
  if [ "$(id -u)" -ne 0 ]; then
    [ ${#missing[@]} -gt 0 ] && echo "Missing Debian packages: ${missing[*]}" >&2
    have_source_entries || echo "apt has no deb-src entries for Debian's archive" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  if ! have_source_entries; then
    echo "Adding the source entries of the configured Debian archive"
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
      sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
        >/etc/apt/sources.list.d/debian-src.sources
    else
      sed -n 's/^deb /deb-src /p' /etc/apt/sources.list >/etc/apt/sources.list.d/debian-src.list
    fi
  fi
  apt-get update -qq
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing missing packages: ${missing[*]}"
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
fi

mkdir -p "$build"
build=$(cd "$build" && pwd)
prefix=$build/deps
sources=$build/deps-src

# Unpacks Debian's source package NAME into $sources and prints its folder: the newest
# version the archive offers, or the next one when a mirror lacks it (the security archive
# does not always carry the sources of its updates).
unpack() {
  rm -rf "${sources:?}/$1"-[0-9]*
  mkdir -p "$sources"
  local version
  for version in $(apt-cache showsrc "$1" | sed -n 's/^Version: //p' | sort -rV); do
    if (cd "$sources" && apt-get source -qq "$1=$version" >"$sources/$1.log" 2>&1); then
      find "$sources" -maxdepth 1 -type d -name "$1-[0-9]*" | sort -V | tail -n 1
      return
    fi
  done
  cat "$sources/$1.log" >&2
  return 1
}

# libsodium: the Argon2id, AEAD and random bytes of the sealed formats.
if [ ! -f "$prefix/lib/libsodium.a" ]; then
  echo "== cross-building libsodium"
  dir=$(unpack libsodium)
  (cd "$dir" && autoreconf -fi >/dev/null 2>&1 &&
    ./configure -q --host=$host --prefix="$prefix" --disable-shared --enable-static \
      CC=$host-gcc-posix CFLAGS="-O2" >/dev/null &&
    make -s -j"$jobs" >/dev/null && make -s install >/dev/null)
fi

# OpenSSL's libcrypto 3.5 from Debian 13's source package: the age format's
# ChaCha20-Poly1305, HKDF and HMAC, and the ML-KEM-768 of the post-quantum keys. Only the
# library; a prefix that holds an older one without ML-KEM gets the new one.
JOBS=$jobs scripts/bundled-openssl.sh "$prefix" mingw64

# A Wine prefix of the build's own, made before cmake runs its probe of libcrypto under
# Wine and before the tests are listed, which runs them.
if [ ! -f "$build/wine-prefix/system.reg" ]; then
  echo "== preparing Wine"
  WINEDEBUG=-all WINEPREFIX="$build/wine-prefix" DISPLAY= wineboot -i >/dev/null 2>&1 || true
fi

echo "== building quindora.exe"
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake" \
  -DQUINDORA_WINDOWS_LIBRARIES="$prefix" -DBUILD_TESTING=$tests -DQUINDORA_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$jobs"

# The notices of what quindora.exe has built in: every archive and object file the link
# map names, by the Debian package that holds it. libcrypto and libsodium, cross-built
# here from Debian's source packages, go by the -dev packages built from those sources.
# A file no package holds stops the build: its notice is not known.
notice_packages() {
  local file real
  sed -nE 's/^(LOAD )?([^ (]+\.(a|o))(\(.*)?$/\2/p' "$build/quindora.map" | sort -u |
    while read -r file; do
      case "$file" in
        *deps/lib/libcrypto.a) echo libssl-dev ;;
        *deps/lib/libsodium.a) echo libsodium-dev ;;
        */deps/* | deps/*) echo "an unknown library of deps/ in the link: $file" >&2; return 1 ;;
        /*)
          real=$(realpath "$file")
          dpkg -S "$real" 2>/dev/null | sed -n '1s/[:,].*//p' | grep . ||
            { echo "no package holds $file, linked into quindora.exe" >&2; return 1; } ;;
        *) continue ;;  # inside the build folder: the program's own objects and layers
      esac
    done | sort -u
}

# The zip: the program, a README for Windows users, the manual page as plain text, the
# licence and the libraries' notices, all texts with Windows' line ends.
echo "== packing the zip"
version=$(sed -nE 's/^project\(quindora VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)
name=quindora-$version-windows-x86_64
stage=$build/$name
rm -rf "$stage" "$build/$name.zip" "$build/$name.zip.sha256"
mkdir -p "$stage/notices"
crlf() { sed 's/\r*$/\r/'; }
$host-strip -o "$stage/quindora.exe" "$build/quindora.exe"
sed "s/@VERSION@/$version/g" packaging/README-Windows.txt | crlf >"$stage/README-Windows.txt"
# The note on what holds on POSIX systems only goes under the page's title line.
GROFF_NO_SGR=1 groff -man -Tutf8 -P-cbou "$build/doc/quindora.1" |
  awk -v note=packaging/windows-manual-note.txt \
    'NR == 3 { while ((getline line < note) > 0) print line } { print }' |
  crlf >"$stage/quindora.txt"
crlf <LICENSE >"$stage/LICENSE.txt"
packages=$(notice_packages) || exit 1
for package in $packages; do
  copyright=/usr/share/doc/$package/copyright
  [ -f "$copyright" ] || { echo "$package has no $copyright" >&2; exit 1; }
  crlf <"$copyright" >"$stage/notices/$package.txt"
done
(cd "$build" && zip -q -r "$name.zip" "$name" && sha256sum "$name.zip" >"$name.zip.sha256")
echo "SHA-256 of the zip: $(cut -d' ' -f1 "$build/$name.zip.sha256")"
echo "$build/$name.zip"
