#!/usr/bin/env bash
# Side-by-side speed of the CPU core: builds bench_cpu and bench_cpu_machine
# of another commit (default: the parent of HEAD) and of this tree, runs them
# alternately and prints the best and the median of each.
#
#   bench/cpu/compare.sh [COMMIT] [RUNS] [SECONDS]     (defaults HEAD~1, 7, 2)
#
# Environment: KV_BUILD (this tree's build folder, default build), KV_COMPARE_DIR
# (where the other commit is checked out and built, default
# ${TMPDIR:-/tmp}/kv-compare-COMMIT; kept, so a second run builds nothing).
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
commit="${1:-HEAD~1}"
runs="${2:-7}"
seconds="${3:-2}"
sha="$(git -C "$here" rev-parse --short "$commit")"
other="${KV_COMPARE_DIR:-${TMPDIR:-/tmp}/kv-compare-$sha}"
build="${KV_BUILD:-$here/build}"

if [ ! -d "$other/src" ]; then
  mkdir -p "$other"
  git -C "$here" archive "$sha" | tar -x -C "$other"
fi
cmake -S "$other" -B "$other/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$other/build" --target bench_cpu bench_cpu_machine >/dev/null
cmake --build "$build" --target bench_cpu bench_cpu_machine >/dev/null

rate() { "$1" "$seconds" | sed -n 's/^instructions: [0-9]*, \([0-9.]*\) million per second$/\1/p'; }
stats() { sort -g | awk '{ v[NR] = $1 } END { printf "best %.1f, median %.1f", v[NR], v[int((NR + 1) / 2)] }'; }

for bench in bench_cpu bench_cpu_machine; do
  a="" b=""
  for ((i = 0; i < runs; i++)); do
    a+="$(rate "$other/build/bench/cpu/$bench")"$'\n'
    b+="$(rate "$build/bench/cpu/$bench")"$'\n'
  done
  best_a="$(printf '%s' "$a" | sort -g | tail -1)"
  best_b="$(printf '%s' "$b" | sort -g | tail -1)"
  printf '%-18s %s: %s   this tree: %s   (million instructions per second, %d runs each; best %.2fx)\n' \
    "$bench" "$sha" "$(printf '%s' "$a" | stats)" "$(printf '%s' "$b" | stats)" "$runs" \
    "$(awk -v a="$best_a" -v b="$best_b" 'BEGIN { print b / a }')"
done
