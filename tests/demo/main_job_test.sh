#!/usr/bin/env bash
# The main job ends by naming a picture that exists, and exits 0.
#   main_job_test.sh BUILD_DIR WORK_DIR
set -u
build=$1 work=$2
rm -rf "$work"
mkdir -p "$work"
# HOME in the work folder: the runner's first run puts its desktop shortcut there.
mkdir -p "$work/home"
out=$(HOME="$work/home" KV_BUILD="$build" KV_MAIN_FRAMES=200 KV_MAIN_OUT="$work" KV_DATA="$work/Kelvaro_data" \
  "$(dirname "$0")/../../tools/run_main.sh" 2>&1)
status=$?
echo "$out"
[ "$status" -eq 0 ] || { echo "FAIL: exit status $status"; exit 1; }
pic=$(echo "$out" | sed -n 's/^Screenshot: //p' | tail -n 1)
[ -n "$pic" ] || { echo "FAIL: no picture named"; exit 1; }
[ -s "$pic" ] || { echo "FAIL: $pic is missing"; exit 1; }
case "$pic" in "$work"/*) ;; *) echo "FAIL: $pic lies outside $work"; exit 1 ;; esac
# Under Xvfb the runner's sound goes to a file, not to a missing sound card.
sound=$(echo "$out" | sed -n 's/^Sound: \([^ ]*\).*/\1/p' | tail -n 1)
if [ -n "$sound" ]; then
  [ -s "$sound" ] || { echo "FAIL: no sound in $sound"; exit 1; }
  if grep -q '^ALSA' "$work/Kelvaro_data/log.txt"; then echo "FAIL: ALSA in the runner's log"; exit 1; fi
fi
echo "ok: $pic"
