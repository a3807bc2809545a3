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
# Both are also timed in processor seconds (GNU time), the steadier figure on
# a machine that other work keeps busy.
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

# Each run gives its figure and the processor time it took (user + system),
# which a loaded machine disturbs far less than the time on the clock.
cpu_time() {
  /usr/bin/time -f "%U %S" -o "$work/time" taskset -c "$core" "$@" >/dev/null 2>&1
  # GNU time puts a line of its own first when the program exits non-zero.
  tail -n 1 "$work/time" | awk '{ printf "%.3f", $1 + $2 }'
}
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
line() {  # name, unit, higher is better, figures of the other commit, of this tree
  printf '%-26s %s: %s   this tree: %s   (%s, %d runs each; best %.2fx)\n' "$1" "$sha" \
    "$(printf '%s' "$4" | stats "$3")" "$(printf '%s' "$5" | stats "$3")" "$2" "$runs" \
    "$(awk -v a="$(printf '%s' "$4" | best "$3")" -v b="$(printf '%s' "$5" | best "$3")" -v high="$3" \
      'BEGIN { print high ? b / a : a / b }')"
}

a="" b="" ca="" cb="" ha="" hb="" hca="" hcb=""
for ((i = 0; i < runs; i++)); do
  for side in a b; do
    if [ "$side" = a ]; then bench="$bench_a" head="$head_a"; else bench="$bench_b" head="$head_b"; fi
    rate="$(frame_rate "$bench")"
    cpu="$(cpu_time "$bench" 1000 3)"
    wall="$(run_seconds "$head")"
    hcpu="$(cpu_time "$head" "$work/demo" "$frames")"
    if [ "$side" = a ]; then
      a+="$rate"$'\n' ca+="$cpu"$'\n' ha+="$wall"$'\n' hca+="$hcpu"$'\n'
    else
      b+="$rate"$'\n' cb+="$cpu"$'\n' hb+="$wall"$'\n' hcb+="$hcpu"$'\n'
    fi
  done
done
line "bench_machine"              "frames per second on the clock" 1 "$a" "$b"
line "bench_machine, processor"   "seconds of processor time a run" 0 "$ca" "$cb"
line "kvheadless demo"            "seconds on the clock for $frames frames" 0 "$ha" "$hb"
line "kvheadless demo, processor" "seconds of processor time for $frames frames" 0 "$hca" "$hcb"
