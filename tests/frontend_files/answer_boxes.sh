#!/usr/bin/env bash
# answer_boxes.sh OUT COMMAND...
# Runs COMMAND and answers the message boxes it shows meanwhile, as a player
# would: each top-level window titled "Kelvaro CD32" or "Kelvaro CD32 -
# installazione" (or "installation") that is not the
# 720 x 240 installation window is pictured once (OUT/boxN.png, its title
# and size in OUT/boxes.txt) and given Return until it closes. Ends with
# COMMAND's exit status (124 after 120 s).
set -u
out=$1
shift
timeout 120 "$@" &
pid=$!
n=0
while kill -0 "$pid" 2>/dev/null; do
  # Lines like:  0x600002 "Kelvaro CD32": ()  555x112+1282+882  +1282+882
  box=$(xwininfo -root -children 2>/dev/null |
    sed -n 's/^ *\(0x[0-9a-f]*\) "\(Kelvaro CD32\( - install[a-z]*\)\{0,1\}\)": ([^)]*) *\([0-9]*x[0-9]*\)+.*/\1|\2|\4/p' |
    grep -v '|720x240$' | head -1)
  if [ -n "$box" ]; then
    IFS='|' read -r id title size <<<"$box"
    sleep 0.3  # let the box draw its text before the picture
    n=$((n + 1))
    timeout 10 import -window "$id" "$out/box$n.png" 2>/dev/null
    echo "$title $size" >>"$out/boxes.txt"
    # Return, then wait for the box to go. The next box may come back with
    # the same id at once; it then has another size (another text), so a
    # window of that id and another size counts as a new box. Only the same
    # box still there after 5 s (the key came too early) gets another Return.
    same_box() {
      [ "$(xwininfo -id "$id" 2>/dev/null | sed -n 's/.*-geometry \([0-9]*x[0-9]*\).*/\1/p')" = "$size" ]
    }
    while kill -0 "$pid" 2>/dev/null && same_box; do
      xdotool windowfocus --sync "$((id))" 2>/dev/null
      xdotool key --clearmodifiers Return 2>/dev/null
      for _ in $(seq 25); do
        same_box || break 2
        sleep 0.2
      done
    done
  fi
  sleep 0.2
done
wait "$pid"
