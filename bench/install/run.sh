#!/usr/bin/env bash
# run.sh KVINSTALL MKRAW WORKDIR
# Generates a disc of about 600 MB (a 300 MB data track in 2,352-byte sectors and
# ten 30 MB audio tracks, one file each, plus the same disc as one single file),
# installs it with kvinstall, copies the same image files with cp on the same
# disk, prints the times and kvinstall's peak memory, and removes everything.
set -euo pipefail
kvinstall="$1"; mkraw="$2"; work="$3"
rm -rf "$work"; mkdir -p "$work/tree/DATA" "$work/cd"
trap 'rm -rf "$work"' EXIT

for i in $(seq 1 6); do head -c 50000000 /dev/urandom >"$work/tree/DATA/BLOB$i.BIN"; done
for i in $(seq 1 200); do head -c 4096 /dev/urandom >"$work/tree/DATA/F$i.DAT"; done
echo main >"$work/tree/KVCD"
genisoimage -quiet -o "$work/iso" "$work/tree"
"$mkraw" "$work/iso" "$work/cd/track01.bin"
rm -rf "$work/iso" "$work/tree"

cue="$work/cd/disc.cue"
printf 'FILE "track01.bin" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n' >"$cue"
frames=$((30000000 / 2352))
for t in $(seq 2 11); do
  head -c $((frames * 2352)) /dev/urandom >"$work/cd/track$(printf %02d "$t").bin"
  printf 'FILE "track%02d.bin" BINARY\n  TRACK %02d AUDIO\n    INDEX 01 00:00:00\n' "$t" "$t" >>"$cue"
done
total=$(du -sb "$work/cd" | cut -f1)
echo "image: $((total / 1000000)) MB in $(ls "$work/cd" | wc -l) files"

cat "$work/cd"/* >/dev/null  # same page-cache state for both
sync

measure() {  # label, command...
  local label="$1"; shift
  local t0 t1
  t0=$(date +%s.%N)
  /usr/bin/time -f "%M" -o "$work/rss" "$@" 2>/dev/null
  t1=$(date +%s.%N)
  sync
  local t2; t2=$(date +%s.%N)
  printf '%-24s %6.2f s   %6.2f s with sync   peak RSS %6d KB\n' "$label" \
    "$(echo "$t1 - $t0" | bc)" "$(echo "$t2 - $t0" | bc)" "$(cat "$work/rss")"
}

measure "kvinstall (per track)" "$kvinstall" "$cue" "$work/out1"
measure "cp of the image files" cp -r "$work/cd" "$work/copy"
rm -rf "$work/out1" "$work/copy"

# The same disc as one file, split into its tracks by the installer.
single="$work/single"; mkdir -p "$single"
cat "$work/cd"/track*.bin >"$single/disc.bin"
rm -f "$work/cd"/track*.bin
sectors=$(( $(stat -c %s "$single/disc.bin") / 2352 ))
pos=$(( sectors - 10 * frames ))
printf 'FILE "disc.bin" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n' >"$single/disc.cue"
for t in $(seq 2 11); do
  printf '  TRACK %02d AUDIO\n    INDEX 01 %02d:%02d:%02d\n' "$t" $((pos / 4500)) $((pos / 75 % 60)) $((pos % 75)) >>"$single/disc.cue"
  pos=$((pos + frames))
done
sync
measure "kvinstall (single file)" "$kvinstall" "$single/disc.cue" "$work/out2"
measure "cp of the single file" cp "$single/disc.bin" "$work/copy.bin"
cmp <(cat "$work/out2"/track*.bin) <(tail -c $((10 * frames * 2352)) "$single/disc.bin") && echo "single-file tracks match the image"
