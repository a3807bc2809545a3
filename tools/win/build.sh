#!/usr/bin/env bash
# The Windows programs, cross-built on Debian:
#  1. SDL2 for Windows from Debian's own source package, built once and kept in
#     ${XDG_CACHE_HOME:-~/.cache}/kelvaro/ under SDL's version;
#  1b. ENet for Windows (online play) the same way, static, under ENet's version;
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

enet_version=$(dpkg-query -W -f='${Version}' libenet-dev 2>/dev/null || true)
enet_prefix=$cache/enet-win64-$enet_version
zstd_version=$(dpkg-query -W -f='${Version}' libzstd-dev)
zstd_prefix=$cache/zstd-win64-$zstd_version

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

# ENet has no install rule of its own: its static library and headers are
# copied into the cache.  Each step is checked by hand, since a failure here
# must not stop the rest of the Windows build (it then has no online play).
build_enet() {
  ensure_deb_src
  local work
  work=$(mktemp -d "$cache/enet-src.XXXXXX")
  trap 'rm -rf "$work"' RETURN
  echo "Building ENet $enet_version for Windows (once; kept in $enet_prefix)"
  (cd "$work" && apt-get source -qq --download-only "enet=$enet_version" &&
     dpkg-source -x ./*.dsc src >/dev/null) || return 1
  cmake -S "$work/src" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" >/dev/null || return 1
  cmake --build "$work/build" -j"$jobs" >/dev/null || return 1
  mkdir -p "$work/out/lib" && cp -r "$work/src/include" "$work/out/include" &&
    cp "$work/build/libenet.a" "$work/out/lib/" || return 1
  rm -rf "$enet_prefix"
  mv "$work/out" "$enet_prefix" && touch "$enet_prefix/.complete"
}

# zstd (the rewind ring and the replay files): its static library only, from
# its own CMake build, without threads or the legacy formats.
build_zstd() {
  ensure_deb_src
  local work
  work=$(mktemp -d "$cache/zstd-src.XXXXXX")
  trap 'rm -rf "$work"' RETURN
  echo "Building zstd $zstd_version for Windows (once; kept in $zstd_prefix)"
  # The installed version's source when the archive still has it, else the
  # release's own (a security update may not keep its source beside it).
  (cd "$work" && { apt-get source -qq --download-only "libzstd=$zstd_version" 2>/dev/null ||
     apt-get source -qq --download-only libzstd; } && dpkg-source -x ./*.dsc src >/dev/null)
  cmake -S "$work/src/build/cmake" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$work/out" \
    -DZSTD_BUILD_SHARED=OFF -DZSTD_BUILD_STATIC=ON -DZSTD_BUILD_PROGRAMS=OFF \
    -DZSTD_BUILD_TESTS=OFF -DZSTD_LEGACY_SUPPORT=OFF -DZSTD_MULTITHREAD_SUPPORT=OFF >/dev/null
  cmake --build "$work/build" -j"$jobs" >/dev/null
  cmake --install "$work/build" >/dev/null
  rm -rf "$zstd_prefix"
  mv "$work/out" "$zstd_prefix" && touch "$zstd_prefix/.complete"
}

mkdir -p "$cache"
if [ ! -f "$sdl_prefix/.complete" ]; then
  build_sdl
fi
if [ ! -f "$zstd_prefix/.complete" ]; then
  build_zstd
fi
# ENet's paths are looked up afresh at every configure: a new version's cache
# folder, or none, must not leave build-win/ linking the one it found before.
enet_option=(-UKV_ENET_INCLUDE -UKV_ENET_LIB -UKV_ENET_ROOT) with_enet=
if [ -n "$enet_version" ]; then
  if [ -f "$enet_prefix/.complete" ] || build_enet; then
    enet_option+=(-DKV_ENET_ROOT="$enet_prefix") with_enet=1
  else
    echo "tools/win/build.sh: ENet's source package could not be built: the Windows programs have no online play" >&2
  fi
else
  echo "tools/win/build.sh: ENet is not installed (libenet-dev): the Windows programs have no online play" >&2
fi

# The project, with the Linux build's tools for what is generated.
[ -x "$root/build/src/data/kv_embed" ] || { echo "tools/win/build.sh: build the Linux build (build/) first" >&2; exit 1; }
cmake -S "$root" -B "$root/build-win" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DSDL2_DIR="$sdl_prefix/lib/cmake/SDL2" \
  -DKV_HOST_BUILD="$root/build" -DZLIB_USE_STATIC_LIBS=ON "${enet_option[@]}" \
  -DKV_ZSTD_INCLUDE="$zstd_prefix/include" -DKV_ZSTD_LIB="$zstd_prefix/lib/libzstd.a" >/dev/null
cmake --build "$root/build-win" -j"$jobs"

# The players' package: the folder setup copies from, and the same as a zip.
dist=$root/dist
pkg=$dist/Kelvaro-win64
work_third_party=$root/build-win/THIRD-PARTY.txt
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
# The licences of what is linked into the programs or shipped beside them,
# taken from the Debian packages they were built from.
third_party() {
  local doc=/usr/share/doc
  local enet_copyright=()
  [ -n "$with_enet" ] && enet_copyright=(libenet-dev/copyright libz-mingw-w64-dev/copyright)
  for f in libsdl2-2.0-0/copyright mingw-w64-x86-64-dev/copyright gcc-mingw-w64-base/copyright libstb-dev/copyright \
      libzstd-dev/copyright "${enet_copyright[@]}"; do
    [ -f "$doc/$f" ] || { echo "tools/win/build.sh: $doc/$f is missing" >&2; return 1; }
  done
  cat <<'HEAD'
Third-party software in Kelvaro CD32 for Windows
================================================

Kelvaro.exe and setup.exe are built with Debian's mingw-w64 compilers. Linked
into them, or shipped beside them, are:

  1. SDL2 (SDL2.dll), built from Debian's source package: zlib licence.
  2. The mingw-w64 runtime and its POSIX threads library winpthreads, linked
     into both programs: their licences (ZPL 2.1, MIT-style, public domain
     and others, file by file).
  3. The GCC runtime libraries libgcc and libstdc++, linked into both
     programs: GPL 3 with the GCC Runtime Library Exception 3.1, which lets
     programs compiled with GCC carry these parts under their own terms.
  4. stb (stb_image, stb_image_write, stb_image_resize, stb_truetype),
     compiled into both programs: public domain or MIT.
  5. zstd (replays and the rewind ring), built from Debian's source
     package, linked into Kelvaro.exe: BSD licence.
HEAD
  if [ -n "$with_enet" ]; then
    cat <<'HEAD'
  6. ENet (online play's connection), built from Debian's source package,
     linked into Kelvaro.exe: MIT-style licence.
  7. zlib (online play's compression), from Debian's mingw-w64 package,
     linked into Kelvaro.exe: zlib licence.
HEAD
  fi
  cat <<'HEAD'

The two typefaces' licences are OFL-Anton.txt and OFL-Barlow.txt. Each
section below is the copyright file of the Debian package named in its title.

HEAD
  section() { printf '\n\n%s\n%s\n\n' "$1" "$(printf '%s' "$1" | tr -c '\n' '=')"; }
  section "1. SDL2 (Debian package libsdl2-2.0-0)"
  cat "$doc/libsdl2-2.0-0/copyright"
  section "2. mingw-w64 runtime and winpthreads (Debian package mingw-w64-x86-64-dev)"
  cat "$doc/mingw-w64-x86-64-dev/copyright"
  section "3. GCC runtime libraries: the GCC Runtime Library Exception (Debian package gcc-mingw-w64-base)"
  sed -n '/^GCC RUNTIME LIBRARY EXCEPTION$/,/^requirements of the license of GCC\.$/p' "$doc/gcc-mingw-w64-base/copyright"
  section "4. stb (Debian package libstb-dev)"
  cat "$doc/libstb-dev/copyright"
  section "5. zstd (Debian package libzstd-dev)"
  cat "$doc/libzstd-dev/copyright"
  if [ -n "$with_enet" ]; then
    section "6. ENet (Debian package libenet-dev)"
    cat "$doc/libenet-dev/copyright"
    section "7. zlib (Debian package libz-mingw-w64-dev)"
    cat "$doc/libz-mingw-w64-dev/copyright"
  fi
}
third_party > "$work_third_party"
crlf "$work_third_party" "$pkg/THIRD-PARTY.txt"
rm -f "$work_third_party"
(cd "$dist" && cmake -E tar cf Kelvaro-win64.zip --format=zip Kelvaro-win64)
if [ ${#missing[@]} -gt 0 ]; then
  echo "tools/win/build.sh: not in this checkout yet: ${missing[*]}" >&2
fi
echo "Windows package: $pkg and $pkg.zip"
