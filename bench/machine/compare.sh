#!/usr/bin/env bash
# Side-by-side speed of the whole machine: builds bench_machine, kvheadless and
# kvinstall of another commit (default: the parent of HEAD) and of this tree,
# checks that both run the same machine (bench_machine's checksum, the demo
# game's picture, sound and machine digests), then runs them alternately,
# pinned to one core, and prints the best and the median of each.
#
#   bench/machine/compare.sh [COMMIT] [RUNS] [FRAMES]     (defaults HEAD~1, 7, 3000)
#
# bench_machine runs 1000 frames a round, 3 rounds a run, and reports its best
# round; kvheadless runs FRAMES frames of the demo game, timed from outside.
# Environment: KV_BUILD (this tree's build folder, default build), KV_CORE (the
# core to pin to, default 2), KV_COMPARE_DIR (where the other commit is checked
# out and built, default ${TMPDIR:-/tmp}/kv-compare-COMMIT; kept, so a second
# run builds nothing).
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
commit="${1:-HEAD~1}"
runs="${2:-7}"
frames="${3:-3000}"
sha="$(git -C "$here" rev-parse --short "$commit")"
other="${KV_COMPARE_DIR:-${TMPDIR:-/tmp}/kv-compare-$sha}"
build="${KV_BUILD:-$here/build}"
core="${KV_CORE:-2}"
targets=(bench_machine kvheadless kvinstall demo_disc)

if [ ! -d "$other/src" ]; then
  mkdir -p "$other"
  git -C "$here" archive "$sha" | tar -x -C "$other"
fi
cmake -S "$other" -B "$other/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$other/build" --target "${targets[@]}" >/dev/null
cmake --build "$build" --target "${targets[@]}" >/dev/null

bench_a="$other/build/bench/machine/bench_machine"
bench_b="$build/bench/machine/bench_machine"
head_a="$other/build/tools/kvheadless/kvheadless"
head_b="$build/tools/kvheadless/kvheadless"

work="$(mktemp -d "${TMPDIR:-/tmp}/kv-machine-compare.XXXXXX")"
trap 'rm -rf "$work"' EXIT
"$build/tools/kvinstall/kvinstall" "$build/demo/disc/voltina.cue" "$work/demo" >/dev/null 2>&1 ||
  { echo "compare: the demo disc did not install" >&2; exit 1; }

pin() { taskset -c "$core" "$@"; }

# The same machine on both sides, or the figures mean nothing.
checksum() { pin "$1" 200 1 2>/dev/null | sed -n 's/^machine checksum //p'; }
digests() { KV_DIGEST=1 pin "$1" "$work/demo" "$frames" 2>/dev/null | grep -E '^(frames|digest)=' | tr '\n' ' '; }
sum_a="$(checksum "$bench_a")" sum_b="$(checksum "$bench_b")"
dig_a="$(digests "$head_a")" dig_b="$(digests "$head_b")"
echo "bench_machine checksum  $sha: $sum_a   this tree: $sum_b"
echo "demo game, $frames frames  $sha: $dig_a  this tree: $dig_b"
if [ "$sum_a" != "$sum_b" ] || [ "$dig_a" != "$dig_b" ]; then
  echo "compare: the two builds do not run the same machine" >&2
  exit 1
fi

frame_rate() { pin "$1" 1000 3 2>/dev/null | sed -n 's/^frames\/s: best \([0-9]*\),.*/\1/p'; }
run_seconds() {
  local t0 t1
  t0="$(date +%s.%N)"
  pin "$1" "$work/demo" "$frames" >/dev/null 2>&1
  t1="$(date +%s.%N)"
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f\n", b - a }'
}
# Best is the highest for a rate, the lowest for a time.
stats() {
  sort -g | awk -v high="$1" '{ v[NR] = $1 } END {
    printf "best %s, median %s", high ? v[NR] : v[1], v[int((NR + 1) / 2)] }'
}
best() { sort -g | if [ "$1" = 1 ]; then tail -1; else head -1; fi; }

a="" b="" ha="" hb=""
for ((i = 0; i < runs; i++)); do
  a+="$(frame_rate "$bench_a")"$'\n'
  b+="$(frame_rate "$bench_b")"$'\n'
  ha+="$(run_seconds "$head_a")"$'\n'
  hb+="$(run_seconds "$head_b")"$'\n'
done
printf 'bench_machine      %s: %s   this tree: %s   (frames per second, %d runs each; best %.2fx)\n' \
  "$sha" "$(printf '%s' "$a" | stats 1)" "$(printf '%s' "$b" | stats 1)" "$runs" \
  "$(awk -v a="$(printf '%s' "$a" | best 1)" -v b="$(printf '%s' "$b" | best 1)" 'BEGIN { print b / a }')"
printf 'kvheadless demo    %s: %s   this tree: %s   (seconds for %d frames, %d runs each; best %.2fx)\n' \
  "$sha" "$(printf '%s' "$ha" | stats 0)" "$(printf '%s' "$hb" | stats 0)" "$frames" "$runs" \
  "$(awk -v a="$(printf '%s' "$ha" | best 0)" -v b="$(printf '%s' "$hb" | best 0)" 'BEGIN { print a / b }')"
