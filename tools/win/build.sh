#!/usr/bin/env bash
# The Windows programs, cross-built on Debian:
#  1. SDL2 for Windows from Debian's own source package, built once and kept in
#     ${XDG_CACHE_HOME:-~/.cache}/kelvaro/ under SDL's version;
#  2. the whole project for Windows in build-win/ (the programs generated at
#     build time come from the Linux build in build/, which must exist);
#  3. the players' package dist/Kelvaro-win64/ and dist/Kelvaro-win64.zip.
# Usage: tools/win/build.sh [JOBS]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
jobs=${1:-$(nproc)}
toolchain=$root/cmake/mingw-w64-x86_64.cmake
triple=x86_64-w64-mingw32

sdl_version=$(dpkg-query -W -f='${Version}' libsdl2-dev)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/kelvaro
sdl_prefix=$cache/sdl2-win64-$sdl_version

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

# apt-get source needs the archive's source entries.
ensure_deb_src() {
  if grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    return
  fi
  local codename
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  echo "Adding the Debian source entries for $codename"
  as_root tee /etc/apt/sources.list.d/kelvaro-deb-src.sources >/dev/null <<SRC
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $codename $codename-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  as_root apt-get update -qq
}

build_sdl() {
  ensure_deb_src
  local work
  work=$(mktemp -d "$cache/sdl2-src.XXXXXX")
  trap 'rm -rf "$work"' RETURN
  echo "Building SDL2 $sdl_version for Windows (once; kept in $sdl_prefix)"
  # The source package of the version installed for Linux.
  (cd "$work" && apt-get source -qq --download-only "libsdl2=$sdl_version" &&
     dpkg-source -x ./*.dsc src >/dev/null)
  cmake -S "$work/src" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$work/out" \
    -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF -DSDL2_DISABLE_INSTALL_DOCS=ON \
    -DCMAKE_SHARED_LINKER_FLAGS="-static-libgcc" >/dev/null
  cmake --build "$work/build" -j"$jobs" >/dev/null
  cmake --install "$work/build" >/dev/null
  rm -rf "$sdl_prefix"
  mv "$work/out" "$sdl_prefix"
  touch "$sdl_prefix/.complete"
}

mkdir -p "$cache"
if [ ! -f "$sdl_prefix/.complete" ]; then
  build_sdl
fi

# The project, with the Linux build's tools for what is generated.
[ -x "$root/build/src/data/kv_embed" ] || { echo "tools/win/build.sh: build the Linux build (build/) first" >&2; exit 1; }
cmake -S "$root" -B "$root/build-win" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DSDL2_DIR="$sdl_prefix/lib/cmake/SDL2" \
  -DKV_HOST_BUILD="$root/build" >/dev/null
cmake --build "$root/build-win" -j"$jobs"

# The players' package: the folder setup copies from, and the same as a zip.
dist=$root/dist
pkg=$dist/Kelvaro-win64
rm -rf "$pkg" "$pkg.zip"
mkdir -p "$pkg"
missing=()
for program in Kelvaro.exe setup.exe; do
  if [ -f "$root/build-win/$program" ]; then
    cp "$root/build-win/$program" "$pkg/"
    "$triple-strip" "$pkg/$program"
  else
    missing+=("$program")
  fi
done
cp "$sdl_prefix/bin/SDL2.dll" "$pkg/"
# Text files with Windows line ends, for Notepad.
crlf() { sed 's/\r$//; s/$/\r/' "$1" > "$2"; }
crlf "$root/tools/win/LEGGIMI.txt" "$pkg/LEGGIMI.txt"
crlf "$root/tools/win/README.txt" "$pkg/README.txt"
crlf "$root/assets/fonts/OFL-Anton.txt" "$pkg/OFL-Anton.txt"
crlf "$root/assets/fonts/OFL-Barlow.txt" "$pkg/OFL-Barlow.txt"
(cd "$dist" && cmake -E tar cf Kelvaro-win64.zip --format=zip Kelvaro-win64)
if [ ${#missing[@]} -gt 0 ]; then
  echo "tools/win/build.sh: not in this checkout yet: ${missing[*]}" >&2
fi
echo "Windows package: $pkg and $pkg.zip"
