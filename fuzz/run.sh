#!/usr/bin/env bash
# Builds the fuzz targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a while.
#   fuzz/run.sh [SECONDS_PER_TARGET] [TARGET...]   (default 180 s, every target)
# Targets: cue iso pdf (the installer's readers), hunk (a program booted as
# KVCD and loaded again as a module), state (a whole state file), state_sections
# (the sections of a real saved state), nv (a stored NV item), ini (kv.ini),
# image (gallery pictures), netmsg (network messages and what a session does
# with them), replay (a replay file, its start state loaded and its first
# frames played).  At most KV_FUZZ_JOBS (default 4) run side by side;
# scratch folders are in /dev/shm when it exists.  Corpora stay in
# build-fuzz/corpus/<target>, findings land in build-fuzz/artifacts/, logs in
# build-fuzz/fuzz_<target>.log; the exit status is 1 when there are findings.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
src="$(dirname "$here")"
build="${KV_FUZZ_BUILD:-$src/build-fuzz}"
secs="${1:-180}"
shift || true
all=(cue iso pdf hunk state state_sections nv ini image netmsg replay)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all[@]}")
jobs="${KV_FUZZ_JOBS:-4}"

CC=clang CXX=clang++ cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_FUZZ=ON -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >/dev/null
cmake --build "$build" -j4 --target $(printf 'fuzz_%s ' "${targets[@]}")

corpus="$build/corpus"
mkdir -p "$build/artifacts"
for t in "${targets[@]}"; do mkdir -p "$corpus/$t"; done

# Seeds: a few real shapes of each input.  The state, NV and picture targets
# make their own seeds at start-up when their corpus folder is empty.
seed() { [ -d "$corpus/$1" ] && printf "$3" >"$corpus/$1/$2" || true; }
seed cue single 'FILE "d.bin" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    PREGAP 00:02:00\n    INDEX 01 01:00:00\n  TRACK 03 AUDIO\n    INDEX 00 02:00:00\n    INDEX 01 02:02:00\n'
seed cue split 'FILE "t1.bin" BINARY\r\n  TRACK 01 MODE1/2048\r\n    INDEX 01 00:00:00\r\nFILE "t2.bin" BINARY\r\n  TRACK 02 AUDIO\r\n    INDEX 00 00:00:00\r\n    INDEX 01 00:02:00\r\n'
seed pdf two '%%PDF-1.4\n1 0 obj <</Filter /DCTDecode /Length 6>>\nstream\n\xff\xd8\xff\xe0\x00\x10\nendstream\nendobj\n2 0 obj <</Filter /DCTDecode>>\nstream\r\n\x89PNG..\r\nendstream\n'
seed ini defaults '; settings\n[video]\nfullscreen = 1\naspect = 2\nfilter = 3\nscanlines = 50\n[audio]\nmusic = 80\nstereo = -5\n[game]\nslot = 9\nlanguage = 1\n'
seed nv scores '\x00HISCORE TABLE\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f'
seed netmsg ready '\x01\x02\x02\x01\x04'
seed netmsg inputs '\x00\x01\x18\x01\x05\x00\x00\x00\x00\x03\x00\x00\x00\x00\x00\x00\x00\x00\x02\x01\x00\x00\x00\x00\x00\x40\x00\x0e\x01\x06\x3c\x00\x00\x00\x01\x02\x03\x04\x05\x06\x07\x08'
seed netmsg control '\x01\x00\x0f\x01\x07\x05\xb8\x0b\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00'
seed nv named '\x01\x0dScores/../x.1\x00\x00\x00\x10\x00\x00\x00\x20'
if [ -d "$corpus/hunk" ]; then
  [ -f "$build/fuzz/busy_machine.hunk" ] && cp "$build/fuzz/busy_machine.hunk" "$corpus/hunk/busy_machine"
  # A code hunk of "bra.s *", a data hunk and a BSS hunk, relocations between them.
  printf '\x00\x00\x03\xf3\x00\x00\x00\x00\x00\x00\x00\x03\x00\x00\x00\x00\x00\x00\x00\x02\x00\x00\x00\x02\x00\x00\x00\x01\x00\x00\x00\x04\x00\x00\x03\xe9\x00\x00\x00\x02\x60\xfe\x4e\x71\x00\x00\x00\x00\x00\x00\x03\xec\x00\x00\x00\x01\x00\x00\x00\x01\x00\x00\x00\x04\x00\x00\x00\x00\x00\x00\x03\xf2\x00\x00\x03\xea\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x03\xf2\x00\x00\x03\xeb\x00\x00\x00\x04\x00\x00\x03\xf2' >"$corpus/hunk/three"
fi
if [ -d "$corpus/iso" ] && command -v genisoimage >/dev/null; then
  tree="$(mktemp -d)"
  mkdir -p "$tree/A/B/C"
  echo main >"$tree/KVCD"
  echo data >"$tree/A/B/C/F.DAT"
  genisoimage -quiet -no-pad -o "$tree/img.iso" "$tree/KVCD" "$tree/A" 2>/dev/null || genisoimage -quiet -o "$tree/img.iso" "$tree"
  { printf '\x00'; tail -c +32769 "$tree/img.iso"; } >"$corpus/iso/tree2048"
  { printf '\x01'; tail -c +32769 "$tree/img.iso"; } >"$corpus/iso/tree2352"
  rm -rf "$tree"
fi

scratch_root=/tmp
[ -d /dev/shm ] && [ -w /dev/shm ] && scratch_root=/dev/shm
# A machine input that runs for minutes is a finding too (-timeout).
options() {
  case "$1" in
    hunk) echo "-timeout=120 -max_len=65536 -close_fd_mask=2 -rss_limit_mb=2048" ;;
    state) echo "-timeout=120 -max_len=3000000 -close_fd_mask=2 -rss_limit_mb=6144" ;;
    state_sections) echo "-timeout=120 -max_len=40000 -close_fd_mask=2 -rss_limit_mb=2048" ;;
    replay) echo "-timeout=120 -max_len=3000000 -close_fd_mask=2 -rss_limit_mb=6144" ;;
    nv) echo "-timeout=120 -max_len=65536 -close_fd_mask=2 -rss_limit_mb=2048" ;;
    ini) echo "-max_len=4096 -rss_limit_mb=2048" ;;
    *) echo "-max_len=262144 -rss_limit_mb=2048" ;;
  esac
}

run_one() {
  local t="$1" tmp
  tmp="$(mktemp -d "$scratch_root/kv-fuzz-$t.XXXXXX")"
  # shellcheck disable=SC2046
  if TMPDIR="$tmp" "$build/fuzz/fuzz_$t" "$corpus/$t" -max_total_time="$secs" $(options "$t") \
      -artifact_prefix="$build/artifacts/$t-" >"$build/fuzz_$t.log" 2>&1; then
    echo "fuzz_$t: $(grep -E '^(#[0-9]+.*(DONE|pulse)|Done)' "$build/fuzz_$t.log" | tail -2 | tr '\n' ' ')"
  else
    echo "fuzz_$t: FINDING, see $build/fuzz_$t.log"
    touch "$build/artifacts/.failed-$t"
  fi
  rm -rf "$tmp"
}
rm -f "$build"/artifacts/.failed-*
for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run_one "$t" &
done
wait
if ls "$build"/artifacts/.failed-* >/dev/null 2>&1; then exit 1; fi
exit 0
