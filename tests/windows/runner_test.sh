#!/usr/bin/env bash
# Kelvaro.exe, as setup.exe installed it, boots the disc's 68k program under
# Wine and its screenshot's picture is the Linux runner's, byte for byte:
#   runner_test.sh PREFIX INSTALLED LINUX_KELVARO WORK
# INSTALLED is setup_test.sh's WORK (its dest link names the installation).
# Both runners get the same kv.ini (sharp filter, no side panels) and run the
# same number of frames in a window of the same size.
set -u
prefix=$1 installed=$2 linux_runner=$3 work=$4
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "FAIL: $*"; exit 1; }
frames=${KV_WIN_FRAMES:-150}

dest=$(realpath -e "$installed/dest/Kelvaro" 2>/dev/null) || { echo "no installation from setup.exe: skipped"; exit 77; }
[ -x "$linux_runner" ] || { echo "no Linux runner at $linux_runner: skipped"; exit 77; }
rm -rf "$work"
mkdir -p "$work/linux"

settings=$(printf '[video]\r\nfullscreen=0\r\naspect=0\r\nfilter=0\r\n[remaster]\r\nclassic=1\r\npanels=0\r\n[sistema]\r\nlanguage=1\r\nui_language=0\r\n')
printf '%s' "$settings" > "$dest/kv.ini"
winpath() { printf 'Z:%s' "$(realpath -m "$1" | tr / '\\')"; }

KV_FRAMES=$frames KV_SHOT=$(winpath "$work/windows.bmp") SDL_AUDIODRIVER=dummy \
  "$here/wine.sh" run "$prefix" "$dest" Kelvaro.exe
rc=$?
echo "Kelvaro.exe ended with status $rc; its log:"
tr -d '\r' < "$dest/Kelvaro_data/log.txt" | head -40
[ $rc -eq 0 ] || fail "Kelvaro.exe status $rc"
grep -q '^\[hle\] KVCD caricato' "$dest/Kelvaro_data/log.txt" || fail "the program was not loaded"

# The Linux runner in a folder of its own, with the same data and settings.
cp "$linux_runner" "$work/linux/Kelvaro"
printf '%s' "$settings" > "$work/linux/kv.ini"
cp -r "$dest/Kelvaro_data" "$work/linux/Kelvaro_data"
rm -rf "$work/linux/Kelvaro_data/saves" "$work/linux/Kelvaro_data/log.txt"
KV_FRAMES=$frames KV_SHOT="$work/linux.bmp" SDL_AUDIODRIVER=dummy \
  "$here/../support/with_display.sh" "$work/linux/Kelvaro" || fail "Linux runner"

python3 "$here/compare_shots.py" "$work/linux.bmp" "$work/windows.bmp" "$work"
