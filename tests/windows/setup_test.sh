#!/usr/bin/env bash
# setup.exe from the Windows package installs a disc image under Wine, as a
# player would run it, unattended:
#   setup_test.sh PREFIX PACKAGE KVCD_HUNK WORK
# PACKAGE is dist/Kelvaro-win64; KVCD_HUNK becomes the disc's main program.
# The destination is a Windows path inside the prefix's drive C:. Leaves the
# installation in WORK/ (a link to it as WORK/dest) for the runner's test.
# Exit status 77: no Windows package to test.
set -u
prefix=$1 package=$2 hunk=$3 work=$4
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "FAIL: $*"; exit 1; }

[ -f "$package/setup.exe" ] || { echo "no Windows package in $package (tools/win/build.sh makes it): skipped"; exit 77; }
[ -f "$package/Kelvaro.exe" ] || { echo "Kelvaro.exe is not in the package yet: skipped"; exit 77; }

rm -rf "$work"
mkdir -p "$work/disc/tree"
# The disc: a data track with the program as KVCD, and one audio track.
cp "$hunk" "$work/disc/tree/KVCD"
genisoimage -quiet -o "$work/disc/data.iso" "$work/disc/tree" || fail "genisoimage"
head -c $((2352 * 75)) /dev/zero > "$work/disc/audio.bin"
printf 'FILE "data.iso" BINARY\r\n  TRACK 01 MODE1/2048\r\n    INDEX 01 00:00:00\r\nFILE "audio.bin" BINARY\r\n  TRACK 02 AUDIO\r\n    INDEX 01 00:00:00\r\n' \
  > "$work/disc/Kelvaro CD32.cue"

. "$here/setup_install.sh"
setup_install "$prefix" "$package" "$work/disc/Kelvaro CD32.cue" "$work" kvtest

dest=$cdrive/$name/Kelvaro
ls -la "$dest" "$dest/Kelvaro_data" 2>&1
for f in Kelvaro.exe SDL2.dll LEGGIMI.txt README.txt OFL-Anton.txt OFL-Barlow.txt THIRD-PARTY.txt; do
  cmp -s "$package/$f" "$dest/$f" || fail "$f not copied whole"
done
for part in "Sam Lantinga" "winpthreads" "GCC RUNTIME LIBRARY EXCEPTION" "Sean Barrett"; do
  grep -q "$part" "$dest/THIRD-PARTY.txt" || fail "THIRD-PARTY.txt lacks $part"
done
[ -f "$dest/Kelvaro_data/installed.ok" ] || fail "no installed.ok"
cmp -s "$hunk" "$dest/Kelvaro_data/KVCD" || fail "KVCD not extracted whole"
[ "$(stat -c %s "$dest/Kelvaro_data/track02.bin")" -eq $((2352 * 75)) ] || fail "track02.bin"
ini=$(tr -d '\r' < "$dest/kv.ini")
[ "$ini" = "$(printf '[sistema]\nlanguage=1\nui_language=0')" ] || fail "kv.ini seed: $ini"
od -c "$dest/kv.ini" | head -3

# The desktop shortcut: a real shell link to the installed program.
check_shortcut "$prefix" "C:\\$name\\Kelvaro\\Kelvaro.exe" "C:\\$name\\Kelvaro"

# The window's picture: a 960 x 760 BMP.
python3 - "$work/setup.bmp" <<'PY' || fail "setup.bmp"
import struct, sys
b = open(sys.argv[1], 'rb').read()
assert b[:2] == b'BM', 'not a BMP'
w, h = struct.unpack('<ii', b[18:26])
print('setup.bmp', w, 'x', abs(h), 'bits', struct.unpack('<H', b[28:30])[0])
assert (w, abs(h)) == (960, 760), (w, h)
PY
echo "installed into C:\\$name\\Kelvaro"
