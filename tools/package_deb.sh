#!/usr/bin/env bash
# The Debian package from the Release build in build/ (or KV_BUILD):
# dist/kelvaro_<version>_amd64.deb, made by CPack with its dependencies from
# dpkg-shlibdeps, then checked by lintian when it is installed.
# Usage: tools/package_deb.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KV_BUILD:-$root/build}
dist=$root/dist
[ -f "$build/CPackConfig.cmake" ] || { echo "tools/package_deb.sh: configure and build $build first" >&2; exit 1; }
cmake --build "$build" --target kv_package_files
work=$build/cpack
rm -rf "$work"
(cd "$build" && cpack -G DEB -B "$work" >/dev/null)
deb=$(ls "$work"/kelvaro_*_*.deb)
mkdir -p "$dist"
rm -f "$dist"/kelvaro_*_*.deb
mv "$deb" "$dist/"
deb=$dist/$(basename "$deb")
rm -rf "$work"
echo "Debian package: $deb"
if command -v lintian >/dev/null; then
  lintian --fail-on error "$deb" || { echo "tools/package_deb.sh: lintian found errors" >&2; exit 1; }
fi
