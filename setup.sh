#!/usr/bin/env bash
# Set-up on a fresh Debian 12 machine: installs what the build and the tests
# need, builds everything (Release) into build/, the Debian package
# dist/kelvaro_<version>_amd64.deb, the Windows programs into build-win/ with
# their package in dist/, then runs the main job
# (tools/run_main.sh): the runner on the .cue given as argument, or on the
# demo disc built from demo/ when none is given.
set -euo pipefail
cd "$(dirname "$0")"

packages=(
  build-essential cmake ninja-build pkg-config git
  libsdl2-dev libstb-dev zlib1g-dev libzstd-dev libgtest-dev libenet-dev xdotool x11-utils
  gcc-m68k-linux-gnu binutils-m68k-linux-gnu
  genisoimage xvfb xauth libgl1-mesa-dri libgl1-mesa-dev mesa-utils x11-utils imagemagick
  clang
  mingw-w64 libz-mingw-w64-dev wine wine64
  dpkg-dev lintian desktop-file-utils appstream man-db file
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)"
# The Debian package dist/kelvaro_<version>_amd64.deb, checked by lintian.
tools/package_deb.sh
# The Windows programs and their package dist/Kelvaro-win64 (build-win/).
tools/win/build.sh "$(nproc)"

exec tools/run_main.sh "$@"
