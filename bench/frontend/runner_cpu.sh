#!/usr/bin/env bash
# The runner's CPU use at real-time pacing, read from /proc: the demo disc
# installed into a scratch folder, the runner started on it in a 1600 x 900
# window under a private Xvfb (the menu closed, the side panels on, Play
# pressed on the title), then the main thread's and the whole process's CPU
# time over SECONDS of wall time after a warm-up.
#
#   bench/frontend/runner_cpu.sh BUILD [SECONDS] [gl|fallback] [CPU]
#
# fallback runs SDL's software renderer (KV_NOGL=1 SDL_RENDER_DRIVER=software).
# CPU pins the runner (and Mesa's threads) to that core. The passes run are
# counted too: at 50 a second the run takes its passes x 20 ms.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:?usage: runner_cpu.sh BUILD [SECONDS] [gl|fallback] [CPU]}" && pwd)
seconds=${2:-60}
path=${3:-gl}
cpu=${4:-}
warm=5
disc=${KV_DISC:-$build/demo/disc/voltina.cue}
[ -f "$disc" ] || disc=$root/build/demo/disc/voltina.cue

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# The program alone in its own folder, so kv.ini is the default one.
cp "$build/Kelvaro" "$scratch/"
install=$build/tools/kvinstall/kvinstall
[ -x "$install" ] || install=$root/build/tools/kvinstall/kvinstall
"$install" "$disc" "$scratch/Kelvaro_data" 2>"$scratch/install.txt" || { cat "$scratch/install.txt" >&2; exit 1; }

passes=$(( (warm + seconds + 5) * 50 ))
envs=(KV_DATA="$scratch/Kelvaro_data" KV_FRAMES="$passes" KV_PLAY_AT=150 SDL_AUDIODRIVER=disk
      SDL_DISKAUDIOFILE="$scratch/sound.raw")
[ "$path" = fallback ] && envs+=(KV_NOGL=1 SDL_RENDER_DRIVER=software)
pin=()
[ -n "$cpu" ] && pin=(taskset -c "$cpu")

export scratch seconds warm passes
KV_XVFB_SCREEN=1920x1080x24 "$root/tests/support/with_display.sh" env "${envs[@]}" "${pin[@]}" bash -c '
  start=$(date +%s.%N)
  "$scratch/Kelvaro" 2>"$scratch/stderr.txt" &
  pid=$!
  ticks() { awk "{print \$14 + \$15}" "$1"; }
  sleep "$warm"
  t0=$(date +%s.%N); p0=$(ticks /proc/$pid/stat); m0=$(ticks /proc/$pid/task/$pid/stat)
  sleep "$seconds"
  t1=$(date +%s.%N); p1=$(ticks /proc/$pid/stat); m1=$(ticks /proc/$pid/task/$pid/stat)
  threads=$(ls /proc/$pid/task | wc -l)
  wait $pid || true
  end=$(date +%s.%N)
  hz=$(getconf CLK_TCK)
  awk -v p="$((p1 - p0))" -v m="$((m1 - m0))" -v hz="$hz" -v t0="$t0" -v t1="$t1" -v s="$start" -v e="$end" \
      -v n="$passes" -v th="$threads" "BEGIN {
    w = t1 - t0
    printf \"over %.1f s: process %.1f %% of a core, main thread %.1f %% (%d threads)\\n\", w, 100 * p / hz / w, 100 * m / hz / w, th
    printf \"%d passes in %.2f s from start to exit (%.2f s at 50 a second)\\n\", n, e - s, n * 0.02
  }"
'
grep "\[video\]" "$scratch/Kelvaro_data/log.txt" 2>/dev/null || true
