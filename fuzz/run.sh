#!/usr/bin/env bash
# Builds the installer's fuzz targets with clang and runs each for a while.
#   fuzz/run.sh [SECONDS_PER_TARGET]      (default 180; the three run side by side)
# Findings land in build-fuzz/artifacts/; the exit status is 1 when there are any.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
src="$(dirname "$here")"
build="${KV_FUZZ_BUILD:-$src/build-fuzz}"
secs="${1:-180}"

CC=clang CXX=clang++ cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_FUZZ=ON -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >/dev/null
cmake --build "$build" -j4 --target fuzz_cue fuzz_iso fuzz_pdf

corpus="$build/corpus"
mkdir -p "$corpus/cue" "$corpus/iso" "$corpus/pdf" "$build/artifacts"

# Seeds: a few real shapes of each input.
printf 'FILE "d.bin" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    PREGAP 00:02:00\n    INDEX 01 01:00:00\n  TRACK 03 AUDIO\n    INDEX 00 02:00:00\n    INDEX 01 02:02:00\n' >"$corpus/cue/single"
printf 'FILE "t1.bin" BINARY\r\n  TRACK 01 MODE1/2048\r\n    INDEX 01 00:00:00\r\nFILE "t2.bin" BINARY\r\n  TRACK 02 AUDIO\r\n    INDEX 00 00:00:00\r\n    INDEX 01 00:02:00\r\n' >"$corpus/cue/split"
printf '%%PDF-1.4\n1 0 obj <</Filter /DCTDecode /Length 6>>\nstream\n\xff\xd8\xff\xe0\x00\x10\nendstream\nendobj\n2 0 obj <</Filter /DCTDecode>>\nstream\r\n\x89PNG..\r\nendstream\n' >"$corpus/pdf/two"
if command -v genisoimage >/dev/null; then
  tree="$(mktemp -d)"
  mkdir -p "$tree/A/B/C"
  echo main >"$tree/KVCD"
  echo data >"$tree/A/B/C/F.DAT"
  genisoimage -quiet -no-pad -o "$tree/img.iso" "$tree/KVCD" "$tree/A" 2>/dev/null || genisoimage -quiet -o "$tree/img.iso" "$tree"
  { printf '\x00'; tail -c +32769 "$tree/img.iso"; } >"$corpus/iso/tree2048"
  { printf '\x01'; tail -c +32769 "$tree/img.iso"; } >"$corpus/iso/tree2352"
  rm -rf "$tree"
fi

status=0
pids=()
for t in cue iso pdf; do
  "$build/fuzz/fuzz_$t" "$corpus/$t" -max_total_time="$secs" -max_len=262144 -rss_limit_mb=2048 \
    -artifact_prefix="$build/artifacts/$t-" >"$build/fuzz_$t.log" 2>&1 &
  pids+=($!)
done
for i in 0 1 2; do
  t=$(echo cue iso pdf | cut -d' ' -f$((i + 1)))
  if wait "${pids[$i]}"; then
    echo "fuzz_$t: $(grep -E '^#[0-9]+.*(DONE|pulse)' "$build/fuzz_$t.log" | tail -1)"
  else
    echo "fuzz_$t: FINDING, see $build/fuzz_$t.log"
    status=1
  fi
done
exit $status
