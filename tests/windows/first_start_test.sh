#!/usr/bin/env bash
# Kelvaro.exe's first start under Wine, as a player who skips setup.exe: the
# program from the package in a folder of its own, started with a disc image,
# installs it beside itself and makes the desktop shortcut, a real shell link
# to itself.
#   first_start_test.sh PREFIX PACKAGE KVCD_HUNK WORK
# Exit status 77: no Windows package to test.
set -u
prefix=$1 package=$2 hunk=$3 work=$4
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "FAIL: $*"; exit 1; }

[ -f "$package/Kelvaro.exe" ] || { echo "no Windows package in $package (tools/win/build.sh makes it): skipped"; exit 77; }
[ -d "$prefix/drive_c" ] || fail "no prefix at $prefix"

rm -rf "$work"
mkdir -p "$work/disc/tree"
cp "$hunk" "$work/disc/tree/KVCD"
genisoimage -quiet -o "$work/disc/data.iso" "$work/disc/tree" || fail "genisoimage"
head -c $((2352 * 75)) /dev/zero > "$work/disc/audio.bin"
printf 'FILE "data.iso" BINARY\r\n  TRACK 01 MODE1/2048\r\nINDEX 01 00:00:00\r\nFILE "audio.bin" BINARY\r\n  TRACK 02 AUDIO\r\n    INDEX 01 00:00:00\r\n' \
  > "$work/disc/game.cue"

. "$here/setup_install.sh"
name=kvfirst-$$-$RANDOM
dir=$prefix/drive_c/$name
mkdir -p "$dir"
cp "$package/Kelvaro.exe" "$package/SDL2.dll" "$dir/"
KV_FRAMES=3 KV_FAST=1 SDL_AUDIODRIVER=dummy "$here/wine.sh" run "$prefix" "$dir" Kelvaro.exe "$(winpath "$work/disc/game.cue")"
rc=$?
log=$(tr -d '\r' < "$dir/Kelvaro_data/log.txt" 2>/dev/null)
echo "Kelvaro.exe ended with status $rc; its log:"
printf '%s\n' "$log" | head -20
[ $rc -eq 0 ] || fail "Kelvaro.exe status $rc"
[ -f "$dir/Kelvaro_data/installed.ok" ] || fail "the first start did not install"
printf '%s\n' "$log" | grep -qx '\[collegamento\] collegamento Kelvaro CD32 creato' || fail "the log does not say the shortcut was made"
check_shortcut "$prefix" "C:\\$name\\Kelvaro.exe" "C:\\$name"
rm -rf "$dir"
echo "the first start made the shortcut to C:\\$name\\Kelvaro.exe"
