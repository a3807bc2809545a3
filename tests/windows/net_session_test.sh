#!/usr/bin/env bash
# Online play between the two systems: the Linux build's kvheadless and the
# Windows build's kvheadless.exe under Wine play sessions through our UDP
# relay on loopback, each with its game in a folder of its own system (a
# Linux path, a Windows drive path), and end on the same digest, which is
# also the digest of the host's recorded inputs played from a fresh boot:
#   - the demo game, the Linux side hosting;
#   - the demo game, the Windows side hosting;
#   - a program that keeps a file open all along (its host path differs).
#   net_session_test.sh PREFIX WINBUILD DEMO_CUE KVINSTALL KVHEADLESS UDP_RELAY BUSY_HUNK WORK
# Exit status 77: no Windows build, or one without online play.
set -u
prefix=$1 winbuild=$2 cue=$3 kvinstall=$4 kvheadless=$5 relay=$6 busy_hunk=$7 work=$8
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "FAIL: $*"; exit 1; }
frames=800
winexe=tools/kvheadless/kvheadless.exe

[ -f "$winbuild/$winexe" ] || { echo "no Windows kvheadless.exe in $winbuild (tools/win/build.sh makes it): skipped"; exit 77; }
grep -q 'KV_NET=join' "$winbuild/$winexe" ||
  { echo "the Windows build has no online play (ENet was not built for it): skipped"; exit 77; }
[ -f "$cue" ] || fail "no demo disc at $cue"
[ -d "$prefix/drive_c" ] || fail "no prefix at $prefix"

rm -rf "$work"
mkdir -p "$work"
"$kvinstall" "$cue" "$work/demo" > "$work/kvinstall.log" 2>&1 || { cat "$work/kvinstall.log"; fail "kvinstall"; }
# The busy program's folder: the program, a data file it holds open, a CD track.
mkdir -p "$work/busy"
cp "$busy_hunk" "$work/busy/KVCD"
python3 - "$work/busy" <<'PY' || fail "busy folder"
import sys
d = sys.argv[1]
open(d + '/data.bin', 'wb').write(bytes((i * 7 + i // 13) & 255 for i in range(1000)))
open(d + '/track02.bin', 'wb').write(bytes(44100 * 4 * 2))
PY

winpath() { printf 'Z:%s' "$(realpath -m "$1" | tr / '\\')"; }
free_ports() {
  python3 -c '
import socket
ss = []
for _ in range(int(__import__("sys").argv[1])):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); ss.append(s)
print(" ".join(str(s.getsockname()[1]) for s in ss))' "$1"
}

# Walks, strikes and jumps in a rhythm of its own for each game port; player
# 1 (port 1) presses Play on the title.
script() {
  local port=$1 s="" span f k dir hit
  [ "$port" = 1 ] && s="100-104:1:20000"
  span=$([ "$port" = 1 ] && echo 23 || echo 31)
  for ((f = 110, k = 0; f < frames; f += span, k++)); do
    if (((k % 3 != 2) == (port == 1))); then dir=1; else dir=2; fi
    if ((k % 2 == 0)); then hit=400000; elif [ "$port" = 0 ]; then hit=800000; else hit=8; fi
    s="$s${s:+,}$f-$((f + span - 6)):$port:$dir,$((f + span - 5))-$((f + span - 3)):$port:$hit"
  done
  printf '%s' "$s"
}

# One peer, in the background: SIDE (linux|windows) ROLE (host|join) DATA OUT [ENV...]
peer() {
  local side=$1 role=$2 data=$3 out=$4
  shift 4
  if [ "$side" = linux ]; then
    (env "$@" timeout -s KILL 90 "$kvheadless" "$data" $frames > "$out.out" 2> "$out.err"; echo $? > "$out.rc") &
  else
    (env "$@" timeout -s KILL 90 "$here/wine.sh" run "$prefix" "$winbuild" "$winexe" "$(winpath "$data")" $frames \
       > "$out.out" 2> "$out.err"; echo $? > "$out.rc") &
  fi
}

# NAME GAME HOST_SIDE GUEST_SIDE: a host, the relay and a guest.  The guest's
# folder lies deeper than the host's, so their paths differ in length too.
session() {
  local name=$1 game=$2 host_side=$3 guest_side=$4 ports host_port relay_port recording
  ports=$(free_ports 2)
  host_port=${ports% *} relay_port=${ports#* }
  mkdir -p "$work/$name/the/guest/folder"
  cp -r "$work/$game" "$work/$name/host"
  cp -r "$work/$game" "$work/$name/the/guest/folder/game"
  # The relay ends 5 s after the last packet, or after 100 s at most.
  ("$relay" "$relay_port" "$host_port" 15 5 5 0 100 > "$work/$name.relay") &
  recording=$work/$name.script
  [ "$host_side" = windows ] && recording=$(winpath "$recording")
  peer "$host_side" host "$work/$name/host" "$work/$name.host" KV_NET=host:$host_port KV_NET_WAIT=60 \
    KV_NET_SCRIPT="$recording" INPUT="$(script 1)"
  sleep 0.3
  peer "$guest_side" join "$work/$name/the/guest/folder/game" "$work/$name.guest" \
    KV_NET=join:127.0.0.1:$relay_port KV_NET_WAIT=60 INPUT="$(script 0)"
}

session demo_linux_hosts demo linux windows
session demo_windows_hosts demo windows linux
session open_file busy linux windows
wait

status=0
for name in demo_linux_hosts demo_windows_hosts open_file; do
  game=$([ "$name" = open_file ] && echo busy || echo demo)
  for side in host guest; do
    rc=$(cat "$work/$name.$side.rc" 2>/dev/null || echo none)
    if [ "$rc" != 0 ]; then
      echo "FAIL: $name: the $side ended with status $rc"; tr -d '\r' < "$work/$name.$side.err" | tail -20; status=1
    fi
  done
  host=$(tr -d '\r' < "$work/$name.host.out" | sed -n 's/^digest=//p')
  guest=$(tr -d '\r' < "$work/$name.guest.out" | sed -n 's/^digest=//p')
  # The host's recorded inputs from a fresh boot, on Linux.
  cp -r "$work/$game" "$work/$name.replay"
  replay=$(KV_DIGEST=1 INPUT="$(tr -d '\r\n' < "$work/$name.script" 2>/dev/null)" timeout 60 "$kvheadless" \
             "$work/$name.replay" $frames 2>/dev/null | sed -n 's/^digest=//p')
  echo "$name: host digest ${host:-none}, guest digest ${guest:-none}, recording from a fresh boot ${replay:-none};" \
       "$(tr -d '\r' < "$work/$name.host.out" | grep rollbacks) (host)"
  [ -n "$host" ] && [ "$host" = "$guest" ] || { echo "FAIL: $name: the two sides' digests differ"; status=1; }
  [ "$host" = "$replay" ] || { echo "FAIL: $name: the recording's digest differs"; status=1; }
done
[ $status -eq 0 ] && echo "Linux and Windows played $frames frames together three times and ended on the same machine"
exit $status
