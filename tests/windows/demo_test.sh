#!/usr/bin/env bash
# The demo disc under Wine, as a Windows player gets it: setup.exe from the
# package installs the single-BIN image (the CD-audio track split out of it),
# then the installed Kelvaro.exe plays it, Play pressed on the title:
#   demo_test.sh PREFIX PACKAGE DEMO_CUE KVINSTALL WORK
# KVINSTALL (the Linux build's) installs the same disc beside it as the
# reference. Exit status 77: no Windows package to test.
set -u
prefix=$1 package=$2 cue=$3 kvinstall=$4 work=$5
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "FAIL: $*"; exit 1; }
frames=400 play_at=120

[ -f "$package/setup.exe" ] || { echo "no Windows package in $package (tools/win/build.sh makes it): skipped"; exit 77; }
[ -f "$package/Kelvaro.exe" ] || { echo "Kelvaro.exe is not in the package yet: skipped"; exit 77; }
[ -f "$cue" ] || fail "no demo disc at $cue"
[ -d "$prefix/drive_c" ] || fail "no prefix at $prefix"

rm -rf "$work"
mkdir -p "$work"
"$kvinstall" "$cue" "$work/linux" > "$work/kvinstall.log" 2>&1 || { cat "$work/kvinstall.log"; fail "kvinstall"; }

. "$here/setup_install.sh"
setup_install "$prefix" "$package" "$cue" "$work" kvdemo

data=$cdrive/$name/Kelvaro/Kelvaro_data
ls -la "$data"
[ -f "$data/installed.ok" ] || fail "no installed.ok"
cmp "$work/linux/KVCD" "$data/KVCD" || fail "KVCD differs from kvinstall's"
linux_size=$(stat -c %s "$work/linux/track02.bin") win_size=$(stat -c %s "$data/track02.bin" 2>/dev/null || echo 0)
echo "track02.bin: $win_size bytes (kvinstall: $linux_size)"
[ "$win_size" -eq "$linux_size" ] || fail "track02.bin is $win_size bytes, kvinstall's $linux_size"
cmp "$work/linux/track02.bin" "$data/track02.bin" || fail "track02.bin differs from kvinstall's"

# A window, the sharp filter, no side panels: the picture is the game's.
printf '[video]\r\nfullscreen=0\r\naspect=0\r\nfilter=0\r\n[remaster]\r\nclassic=1\r\npanels=0\r\n[sistema]\r\nlanguage=1\r\nui_language=0\r\n' \
  > "$cdrive/$name/Kelvaro/kv.ini"
KV_FRAMES=$frames KV_FAST=1 KV_PLAY_AT=$play_at KV_SHOT=$(winpath "$work/round.bmp") SDL_AUDIODRIVER=dummy \
  "$here/wine.sh" run "$prefix" "$cdrive/$name/Kelvaro" Kelvaro.exe
rc=$?
log=$(tr -d '\r' < "$data/log.txt")
echo "Kelvaro.exe ended with status $rc; its log:"
printf '%s\n' "$log" | head -40
[ $rc -eq 0 ] || fail "Kelvaro.exe status $rc"
printf '%s\n' "$log" | grep -q '^\[hle\] KVCD caricato' || fail "the program was not loaded"
printf '%s\n' "$log" | grep -q "^\[fine\] frame del gioco $frames," || fail "the game did not play $frames frames"
# Every "[hle]" line but the loader's is a call the machine did not emulate.
complaints=$(printf '%s\n' "$log" | grep '^\[hle\]' | grep -v 'KVCD caricato')
[ -z "$complaints" ] || fail "the log has unemulated calls: $complaints"

# The screenshot: a 24-bit BMP of the window, and the game drew a picture
# (many colours where the frame is not black).
python3 - "$work/round.bmp" <<'PY' || fail "round.bmp"
import struct, sys
b = open(sys.argv[1], 'rb').read()
assert b[:2] == b'BM', 'not a BMP'
off = struct.unpack('<I', b[10:14])[0]
w, h = struct.unpack('<ii', b[18:26])
bpp = struct.unpack('<H', b[28:30])[0]
print('round.bmp', w, 'x', abs(h), 'bits', bpp)
assert (w, abs(h), bpp) == (1600, 900, 24), (w, h, bpp)
stride = (w * 3 + 3) & ~3
rows = [b[off + y * stride: off + y * stride + w * 3] for y in range(abs(h))]
lit = [(x, y) for y in range(0, abs(h), 4) for x in range(0, w, 4) if any(rows[y][x * 3:x * 3 + 3])]
assert lit, 'the shot is black'
x0, x1 = min(p[0] for p in lit), max(p[0] for p in lit)
y0, y1 = min(p[1] for p in lit), max(p[1] for p in lit)
colours = {rows[y][x * 3:x * 3 + 3] for y in range(y0, y1 + 1, 2) for x in range(x0, x1 + 1, 2)}
print(f'picture x {x0}..{x1}, y {y0}..{y1}: {len(colours)} colours')
assert len(colours) >= 16, 'the picture is (nearly) uniform'
PY
echo "the demo disc installed into C:\\$name\\Kelvaro and played $frames frames"
