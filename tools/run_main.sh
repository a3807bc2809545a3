#!/usr/bin/env bash
# The main job: plays a disc image in the runner, the given .cue or, when none
# is given, our own demo disc built at set-up.
#
#   tools/run_main.sh [DISC.cue]
#
# With a display the runner opens its window and runs until it is closed.
# Without one (CI, a remote shell) it runs under a private Xvfb for a fixed
# number of frames (KV_MAIN_FRAMES, default 600), with Play pressed on the
# title, and writes a screenshot whose path is printed; its sound goes to a
# file in the output folder (SDL's disk driver) unless SDL_AUDIODRIVER is set.  A build without the
# runner falls back to the headless machine: kvinstall, then kvheadless, and
# the last frame is written as the picture.
#
# KV_MAIN_TIMEOUT (seconds, default 300) bounds the runner's run under Xvfb.
# KV_BUILD names the build folder (default build/ beside this script's folder),
# KV_MAIN_OUT the folder for the pictures and logs (default build/main_job) and
# KV_DATA, as for the runner, the data folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KV_BUILD:-$root/build}
frames=${KV_MAIN_FRAMES:-600}
case "$frames" in '' | *[!0-9]*) echo "run_main: KV_MAIN_FRAMES must be a number" >&2; exit 2 ;; esac
play_at=$((frames / 2))

if [ $# -gt 1 ]; then
  echo "uso: tools/run_main.sh [DISCO.cue]" >&2
  exit 2
fi
cue=${1:-$build/demo/disc/voltina.cue}
if [ ! -f "$cue" ]; then
  echo "run_main: disc image $cue not found (the demo disc is built by cmake --build)" >&2
  exit 1
fi
cue=$(cd "$(dirname "$cue")" && pwd)/$(basename "$cue")

out=${KV_MAIN_OUT:-$build/main_job}
mkdir -p "$out"
topng=$build/demo/demo_snap2png

# The picture as PNG beside the original when the converter is there.
report_picture() {
  local pic=$1
  if [ -x "$topng" ] && "$topng" "$pic" "${pic%.*}.png" 2>/dev/null; then
    pic=${pic%.*}.png
  fi
  echo "Screenshot: $pic"
}

have_display() {
  [ -n "${DISPLAY:-}" ] && command -v xdotool >/dev/null && xdotool getdisplaygeometry >/dev/null 2>&1
}

if [ -x "$build/Kelvaro" ]; then
  data=${KV_DATA:-$build/Kelvaro_data}
  # The runner installs from a .cue given to it; an installation from this
  # very image is not repeated.
  args=()
  if [ "$(head -n 1 "$data/installed.ok" 2>/dev/null)" != "$cue" ]; then
    args=("$cue")
  fi
  if have_display; then
    echo "Kelvaro: $cue"
    exec env KV_DATA="$data" "$build/Kelvaro" "${args[@]}"
  fi
  shot=$out/kelvaro.bmp
  rm -f "$shot"
  echo "No display: Kelvaro runs $frames frames under Xvfb on $cue"
  # No display usually means no sound card either: the sound goes to a file
  # (SDL's disk driver) instead of ALSA's complaints into the runner's log,
  # unless the caller chose a driver.
  sound=()
  if [ -z "${SDL_AUDIODRIVER:-}" ]; then
    sound=(SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$out/kelvaro_sound.raw")
    rm -f "$out/kelvaro_sound.raw"
  fi
  status=0
  # A dialog nobody can answer (no display to click on) must not hold the job.
  env "${sound[@]}" KV_DATA="$data" KV_FRAMES="$frames" KV_SHOT="$shot" KV_PLAY_AT="$play_at" KV_FAST=1 \
    timeout -k 5 "${KV_MAIN_TIMEOUT:-300}" \
    "$root/tests/support/with_display.sh" "$build/Kelvaro" "${args[@]}" || status=$?
  if [ ${#sound[@]} -gt 0 ]; then
    echo "Sound: $out/kelvaro_sound.raw (raw 44,100 Hz stereo, signed 16-bit little-endian)"
  fi
  if [ ! -s "$shot" ]; then
    echo "run_main: Kelvaro wrote no screenshot (status $status); its log is $data/log.txt" >&2
    exit 1
  fi
  report_picture "$shot"
  exit "$status"
fi

# No runner in this build yet: the headless machine shows the same path.
echo "Kelvaro is not in this build: installing with kvinstall and running kvheadless instead"
data=${KV_DATA:-$out/Kelvaro_data}
if [ "$(head -n 1 "$data/installed.ok" 2>/dev/null)" = "$cue" ]; then
  echo "Already installed in $data"
elif "$build/tools/kvinstall/kvinstall" "$cue" "$data" 2>"$out/kvinstall.log"; then
  echo "Installed into $data"
else
  cat "$out/kvinstall.log" >&2
  exit 1
fi
rm -rf "$out/frames"
mkdir -p "$out/frames"
last=$((frames - 1))
# Play on player 1 for five frames, as the runner's automation presses it.
(cd "$out" && INPUT="$play_at-$((play_at + 4)):1:20000" SNAP="$last" SNAPSTART="$last" \
  "$build/tools/kvheadless/kvheadless" "$data" "$frames" 2>"$out/kvheadless.log")
pic=$(printf '%s/frames/f%05d.ppm' "$out" "$last")
if [ ! -s "$pic" ]; then
  echo "run_main: no frame was written; the log is $out/kvheadless.log" >&2
  exit 1
fi
report_picture "$pic"
